#include "output/Player.h"

#include "output/Codec.h"

#include <string_view>

namespace quavel {
namespace {

// The text with every "NAME" put as name. The templates hold no other "NAME".
std::string Fill(std::string_view text, const std::string& name)
{
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find("NAME", from)) != std::string_view::npos; from = at + 4) {
        out.append(text.substr(from, at - from));
        out += name;
    }
    out.append(text.substr(from));
    return out;
}

// Once per translation unit: the 16-to-8 rule (U8FromS16), how flash is read, the unused guard.
constexpr std::string_view kCommon = R"(
#ifndef QUAVEL_PLAYER_COMMON
#define QUAVEL_PLAYER_COMMON
#include <stdint.h>
#if defined(__AVR__)
#include <avr/pgmspace.h>
#define QUAVEL_FLASH PROGMEM
#define QUAVEL_FLASH_BYTE(p) pgm_read_byte(p)
#define QUAVEL_FLASH_WORD(p) pgm_read_word(p)
#else
#define QUAVEL_FLASH
#define QUAVEL_FLASH_BYTE(p) (*(p))
#define QUAVEL_FLASH_WORD(p) (*(p))
#endif
#if defined(__GNUC__)
#define QUAVEL_UNUSED __attribute__((unused))
#else
#define QUAVEL_UNUSED
#endif
/* 16 bits to 8, the one rule of every sound: the high byte with its sign bit flipped,
   (s + 32768) >> 8. The desktop's preview takes its samples to 8 bits the same way. */
static inline QUAVEL_UNUSED uint8_t quavel_u8_from_s16(int16_t s)
{
    return (uint8_t)(((uint16_t)s >> 8) ^ 0x80u);
}
#endif
)";

// G.711 mu-law: the segment's mantissa with the bias, shifted by the segment. The largest
// magnitude, (0x0F << 3 | 0x84) << 7, is 32256: it fits a 16-bit int.
constexpr std::string_view kMulaw = R"(
#ifndef QUAVEL_PLAYER_ULAW
#define QUAVEL_PLAYER_ULAW
static inline QUAVEL_UNUSED int16_t quavel_ulaw_s16(uint8_t code)
{
    uint8_t u = (uint8_t)~code;
    int16_t m = (int16_t)(((uint16_t)(((u & 0x0Fu) << 3) + 0x84u) << ((u >> 4) & 7u)) - 0x84u);
    return (u & 0x80u) ? (int16_t)-m : m;
}
#endif
)";

// IMA ADPCM, the standard decoder: the difference by shifts and additions (at most 61,436, so
// unsigned 16-bit), the sum in 32 bits and clamped, the index moved by -1 or 2, 4, 6, 8.
constexpr std::string_view kImaHead = R"(
#ifndef QUAVEL_PLAYER_IMA
#define QUAVEL_PLAYER_IMA
static const uint16_t quavel_ima_step[89] QUAVEL_FLASH QUAVEL_UNUSED = {)";
constexpr std::string_view kImaTail = R"(};
static inline QUAVEL_UNUSED int16_t quavel_ima_s16(int16_t* pred, uint8_t* index, uint8_t code)
{
    uint16_t step = QUAVEL_FLASH_WORD(&quavel_ima_step[*index]);
    uint16_t diff = step >> 3;
    int32_t p;
    if (code & 4u) diff += step;
    if (code & 2u) diff += step >> 1;
    if (code & 1u) diff += step >> 2;
    p = (code & 8u) ? (int32_t)*pred - (int32_t)diff : (int32_t)*pred + (int32_t)diff;
    if (p > 32767) p = 32767;
    else if (p < -32768) p = -32768;
    *pred = (int16_t)p;
    if (code & 4u) {
        *index = (uint8_t)(*index + (((code & 3u) + 1u) << 1));
        if (*index > 88u) *index = 88u;
    } else if (*index > 0u) {
        --*index;
    }
    return *pred;
}
#endif
)";

std::string ImaCommon()
{
    std::string text(kImaHead);
    for (int i = 0; i < kImaStepCount; ++i)
        text += (i % 15 == 0 ? "\n    " : " ") + std::to_string(kImaStep[i]) + (i + 1 < kImaStepCount ? "," : "");
    text += "\n";
    text += kImaTail;
    return text;
}

// The position counts samples; 16 bits of it are enough (and cheaper on AVR) unless a byte offset
// or the sample count passes 65,535.
constexpr std::string_view kState = R"(
typedef struct {
#if NAME_BYTES > 65535 || NAME_LENGTH > 65535
    uint32_t pos;
#else
    uint16_t pos;
#endif
)";

constexpr std::string_view kBegin = R"(
static inline QUAVEL_UNUSED void NAME_begin(NAME_state* st)
{
    st->pos = 0;
)";

// u8 and s8: the byte is the 8-bit sample; 16 bits are (u - 128) * 256, which the rule takes back.
constexpr std::string_view kNextByte = R"(
static inline QUAVEL_UNUSED uint8_t NAME_next_u8(NAME_state* st)
{
    if (st->pos >= NAME_LENGTH) return 0x80u;
    return (uint8_t)(READ(NAME + st->pos++)FLIP);
}
static inline QUAVEL_UNUSED int16_t NAME_next_s16(NAME_state* st)
{
    return (int16_t)(((int16_t)NAME_next_u8(st) - 128) * 256);
}
)";

// s16: the array holds int16_t values (read as a word from flash on AVR).
constexpr std::string_view kNextS16 = R"(
static inline QUAVEL_UNUSED int16_t NAME_next_s16(NAME_state* st)
{
    if (st->pos >= NAME_LENGTH) return 0;
    return (int16_t)READW(NAME + st->pos++);
}
)";

constexpr std::string_view kNextUlaw = R"(
static inline QUAVEL_UNUSED int16_t NAME_next_s16(NAME_state* st)
{
    if (st->pos >= NAME_LENGTH) return 0;
    return quavel_ulaw_s16(READ(NAME + st->pos++));
}
)";

// ima4: the first sample of a byte in its low nibble.
constexpr std::string_view kNextIma = R"(
static inline QUAVEL_UNUSED int16_t NAME_next_s16(NAME_state* st)
{
    uint8_t b;
    if (st->pos >= NAME_LENGTH) return 0;
    b = READ(NAME + (st->pos >> 1));
    if (st->pos & 1u) b >>= 4;
    ++st->pos;
    return quavel_ima_s16(&st->pred, &st->index, (uint8_t)(b & 0x0Fu));
}
)";

// The 16-bit formats' NAME_next_s16: s16's own, or its codec's decoder.
std::string_view NextS16(ESampleCodec codec)
{
    switch (codec) {
    case ESampleCodec::None: return kNextS16;
    case ESampleCodec::Mulaw: return kNextUlaw;
    case ESampleCodec::ImaAdpcm: return kNextIma;
    }
    return kNextS16;
}

constexpr std::string_view kNextByRule = R"(
static inline QUAVEL_UNUSED uint8_t NAME_next_u8(NAME_state* st)
{
    return quavel_u8_from_s16(NAME_next_s16(st));
}
)";

// The text with READ(x) and READW(x) as the array's read of a byte and of a word, and FLIP as the
// sign flip of the byte formats. A sound in parts reads through NAME_byte and NAME_word instead.
std::string WithRead(std::string text, bool progmem, const char* flip, bool parts)
{
    for (std::size_t at; parts && (at = text.find("READW(NAME + ")) != std::string::npos;)
        text.replace(at, 13, "NAME_word(");
    for (std::size_t at; parts && (at = text.find("READ(NAME + ")) != std::string::npos;)
        text.replace(at, 12, "NAME_byte(");
    for (std::size_t at; (at = text.find("READW(")) != std::string::npos;)
        text.replace(at, 5, progmem ? "QUAVEL_FLASH_WORD" : "*");
    for (std::size_t at; (at = text.find("READ(")) != std::string::npos;)
        text.replace(at, 4, progmem ? "QUAVEL_FLASH_BYTE" : "*");
    for (std::size_t at; (at = text.find("FLIP")) != std::string::npos;)
        text.replace(at, 4, flip);
    return text;
}

// The element i of a sound in parts: the part that holds it found by subtraction (a handful at
// most on any AVR, cheaper there than a 32-bit division), then its read.
constexpr std::string_view kPartRead = R"(
static inline QUAVEL_UNUSED TYPE NAME_FUNC(uint32_t i)
{
    uint8_t part = 0;
    while (i >= NAME_PART) {
        i -= NAME_PART;
        ++part;
    }
    switch (part) {
)";

std::string PartRead(const std::string& name, bool word, bool progmem, std::uint64_t parts)
{
    std::string text(kPartRead);
    text.replace(text.find("TYPE"), 4, word ? "int16_t" : "uint8_t");
    text.replace(text.find("FUNC"), 4, word ? "word" : "byte");
    const std::string read = progmem ? (word ? "QUAVEL_PART_WORD(NAME_" : "QUAVEL_PART_BYTE(NAME_") : "(NAME_";
    for (std::uint64_t p = 0; p < parts; ++p)
        text += (p + 1 < parts ? "    case " + std::to_string(p) + ": return " : std::string("    default: return ")) +
                (word ? "(int16_t)" : "(uint8_t)") + read + std::to_string(p) + (progmem ? ", i);\n" : ")[i];\n");
    return Fill(text + "    }\n}\n", name);
}

}  // namespace

std::string PlayerText(const std::string& name, ESampleFormat format, bool progmem, std::uint64_t parts)
{
    const CSampleFormatInfo& info = FormatInfo(format);
    const bool ima = info.eCodec == ESampleCodec::ImaAdpcm;
    std::string text = "\n/* " + name + ": play with " + name + "_begin(&st), then " + name + "_next_u8(&st) or " +
                       name + "_next_s16(&st) per sample; silence after the last. */";
    text += kCommon;
    if (info.eCodec == ESampleCodec::Mulaw)
        text += kMulaw;
    if (ima)
        text += ImaCommon();
    text += Fill(kState, name);
    text += ima ? "    int16_t pred;\n    uint8_t index;\n} " : "} ";
    text += name + "_state;\n";
    text += Fill(kBegin, name);
    text += ima ? Fill("    st->pred = 0;\n    st->index = NAME_IMA_INDEX;\n}\n", name) : "}\n";
    const bool inParts = parts > 0;
    if (inParts)
        text += PartRead(name, info.nBitsPerSample == 16 && info.bValueArray, progmem, parts);
    // u8 and s8 are read as 8 bits (s8 with its sign bit flipped); the others as 16, and 8 by the rule.
    if (info.eCodec == ESampleCodec::None && info.nBitsPerSample == 8)
        return text + Fill(WithRead(std::string(kNextByte), progmem, info.nSilence == 0x80 ? "" : " ^ 0x80u", inParts), name);
    return text + Fill(WithRead(std::string(NextS16(info.eCodec)), progmem, "", inParts), name) + Fill(kNextByRule, name);
}

std::string LoopText(const std::string& name, ESampleFormat format)
{
    std::string text = "\n/* " + name + "_loop(&st) before each " + name + "_next_u8 or " + name +
                       "_next_s16: plays the loop [" + name + "_LOOP_START, " + name + "_LOOP_END) for ever. */\n";
    text += Fill(R"(static inline QUAVEL_UNUSED void NAME_loop(NAME_state* st)
{
    if (st->pos < NAME_LOOP_END) return;
    st->pos = NAME_LOOP_START;
)", name);
    if (FormatInfo(format).eCodec == ESampleCodec::ImaAdpcm)
        text += Fill("    st->pred = NAME_LOOP_PRED;\n    st->index = NAME_LOOP_INDEX;\n", name);
    return text + "}\n";
}

std::string BankText(const std::string& bank, const std::vector<std::string>& names)
{
    const std::string& b = bank;
    const std::string index = names.size() > 255 ? "uint16_t" : "uint8_t";
    std::string text = "\n/* The bank " + b + ": " + b + "_begin(&st, " + b + "_<sound>) or an index below " + b +
                       "_COUNT, then " + b + "_next_u8(&st) or " + b + "_next_s16(&st); " + b +
                       "_sounds[i] says each sound's name, rate and length. */\n";
    text += "#define " + b + "_COUNT " + std::to_string(names.size()) + "\n";
    text += "enum {";
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i ? ",\n    " : "\n    ") + b + "_" + names[i] + " = " + std::to_string(i);
    text += "\n};\n";
    text += "typedef struct {\n    const char* name;\n    uint32_t rate;\n    uint32_t length;\n} " + b + "_sound;\n";
    text += "static const " + b + "_sound " + b + "_sounds[" + b + "_COUNT] QUAVEL_UNUSED = {";
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& n = names[i];
        text += (i ? ",\n    " : "\n    ") + ("{\"" + n + "\", " + n + "_RATE, " + n + "_LENGTH}");
    }
    text += "\n};\n";
    text += "typedef struct {\n    " + index + " sound;\n    union {\n";
    for (const std::string& n : names)
        text += "        " + n + "_state " + n + ";\n";
    text += "    } u;\n} " + b + "_state;\n";

    // The three functions are one switch over the sounds each; begin first records the sound.
    auto dispatch = [&](const std::string& head, const std::string& first, const std::string& call,
                        const std::string& silence) {
        std::string f = head + "\n{\n" + first + "    switch (st->sound) {\n";
        for (const std::string& n : names)
            f += "    case " + b + "_" + n + ": " + Fill(call, n) + "\n";
        return f + "    default: " + silence + "\n    }\n}\n";
    };
    text += dispatch("static inline QUAVEL_UNUSED void " + b + "_begin(" + b + "_state* st, " + index + " sound)",
                     "    st->sound = sound;\n", "NAME_begin(&st->u.NAME); break;", "break;");
    text += dispatch("static inline QUAVEL_UNUSED uint8_t " + b + "_next_u8(" + b + "_state* st)",
                     "", "return NAME_next_u8(&st->u.NAME);", "return 0x80u;");
    text += dispatch("static inline QUAVEL_UNUSED int16_t " + b + "_next_s16(" + b + "_state* st)",
                     "", "return NAME_next_s16(&st->u.NAME);", "return 0;");
    return text;
}

}  // namespace quavel
