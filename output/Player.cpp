/*
 * Builds the C text that plays a sound back from its data array. Fixed templates hold the
 * placeholder NAME, and Fill puts the sound's name in. PlayerText joins the shared macros, the
 * state struct and the begin, part-read and next functions in the order the C compiler needs,
 * letting the format's codec add its own fields and statements into the open struct and function
 * bodies. LoopText and BankText then build on the functions PlayerText defined for each sound.
 */
#include "output/Player.h"

#include "output/Codec.h"

#include <string_view>

namespace quavel {
namespace {

// The text with every "NAME" put as name. The templates hold no other "NAME".
std::string Fill(std::string_view text, const std::string& name)
{
    // Searching the template rather than the output means a name that itself contains NAME is
    // never replaced again: "NAME_begin(NAME_state*)" with "snd" becomes "snd_begin(snd_state*)".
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

// Left open, like kState: PlayerText appends the codec's own begin statements and then the closing
// brace.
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

// The u8 sample comes from the codec's s16 through the 16-to-8 rule, so both functions play the
// same sound.
constexpr std::string_view kNextByRule = R"(
static inline QUAVEL_UNUSED uint8_t NAME_next_u8(NAME_state* st)
{
    return quavel_u8_from_s16(NAME_next_s16(st));
}
)";

// The text with READ(x) and READW(x) as the array's read of a byte and of a word. A sound in parts
// reads through NAME_byte and NAME_word instead.
std::string WithRead(std::string text, bool progmem, bool parts)
{
    // The in-parts forms go first: once the generic passes below turn READ( into * or a flash
    // read, "READ(NAME + " can no longer be found. "READ(NAME + st->pos++)" becomes
    // "NAME_byte(st->pos++)".
    for (std::size_t at; parts && (at = text.find("READW(NAME + ")) != std::string::npos;)
        text.replace(at, 13, "NAME_word(");
    for (std::size_t at; parts && (at = text.find("READ(NAME + ")) != std::string::npos;)
        text.replace(at, 12, "NAME_byte(");
    // Only READW and READ are replaced, so the parenthesis is kept: READ(p) becomes
    // QUAVEL_FLASH_BYTE(p) or *(p). Each loop ends because no replacement contains the text
    // searched for.
    for (std::size_t at; (at = text.find("READW(")) != std::string::npos;)
        text.replace(at, 5, progmem ? "QUAVEL_FLASH_WORD" : "*");
    for (std::size_t at; (at = text.find("READ(")) != std::string::npos;)
        text.replace(at, 4, progmem ? "QUAVEL_FLASH_BYTE" : "*");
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

// Builds the switch kPartRead opens, with one branch per part and the last as default. With three
// parts the branches are case 0, case 1 and default, reading NAME_0, NAME_1 and NAME_2. The final
// Fill also names NAME_PART and every part array.
std::string PartRead(const std::string& name, bool word, bool progmem, std::uint64_t parts)
{
    std::string text(kPartRead);
    text.replace(text.find("TYPE"), 4, word ? "int16_t" : "uint8_t");
    text.replace(text.find("FUNC"), 4, word ? "word" : "byte");
    const std::string read = progmem ? (word ? "QUAVEL_PART_WORD(NAME_" : "QUAVEL_PART_BYTE(NAME_") : "(NAME_";
    // In flash, each part is read through the QUAVEL_PART_BYTE or QUAVEL_PART_WORD macro with
    // (array, i); otherwise it is indexed directly as (NAME_p)[i].
    for (std::uint64_t p = 0; p < parts; ++p)
        text += (p + 1 < parts ? "    case " + std::to_string(p) + ": return " : std::string("    default: return ")) +
                (word ? "(int16_t)" : "(uint8_t)") + read + std::to_string(p) + (progmem ? ", i);\n" : ")[i];\n");
    return Fill(text + "    }\n}\n", name);
}

}  // namespace

std::string PlayerNextByte(const char* flip)
{
    std::string text(kNextByte);
    text.replace(text.find("FLIP"), 4, flip);
    return text;
}

// The codec's s16 function comes first, because the u8 function built on it calls it.
std::string PlayerNextByRule(std::string_view nextS16)
{
    return std::string(nextS16) + std::string(kNextByRule);
}

std::string PlayerText(const std::string& name, ESampleFormat format, bool progmem, std::uint64_t parts)
{
    const CSampleFormatInfo& info = FormatInfo(format);
    const ICodec& codec = *info.pCodec;
    std::string text = "\n/* " + name + ": play with " + name + "_begin(&st), then " + name + "_next_u8(&st) or " +
                       name + "_next_s16(&st) per sample; silence after the last. */";
    text += kCommon;
    text += codec.PlayerShared();
    text += Fill(kState, name);
    // kState leaves the struct open: the codec's fields go in, and this closes it as NAME_state
    // before any function uses the type.
    text += Fill(codec.PlayerState(), name) + "} " + name + "_state;\n";
    text += Fill(kBegin, name);
    text += Fill(codec.PlayerBegin(), name) + "}\n";
    const bool inParts = parts > 0;
    // The part readers must come before the next functions that call them. Word reads are chosen
    // only for a 16-bit value array.
    if (inParts)
        text += PartRead(name, info.nBitsPerSample == 16 && info.bValueArray, progmem, parts);
    return text + Fill(WithRead(codec.PlayerNext(), progmem, inParts), name);
}

std::string LoopText(const std::string& name, ESampleFormat format)
{
    std::string text = "\n/* " + name + "_loop(&st) before each " + name + "_next_u8 or " + name +
                       "_next_s16: plays the loop [" + name + "_LOOP_START, " + name + "_LOOP_END) for ever. */\n";
    // Once pos reaches NAME_LOOP_END, it goes back to NAME_LOOP_START. The codec's PlayerLoop
    // statements follow before the closing brace.
    text += Fill(R"(static inline QUAVEL_UNUSED void NAME_loop(NAME_state* st)
{
    if (st->pos < NAME_LOOP_END) return;
    st->pos = NAME_LOOP_START;
)", name);
    return text + Fill(FormatInfo(format).pCodec->PlayerLoop(), name) + "}\n";
}

std::string BankText(const std::string& bank, const std::vector<std::string>& names)
{
    const std::string& b = bank;
    // The index type must hold every value below the count: 255 names still fit uint8_t, while 256
    // need uint16_t.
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
        // Each entry refers to the sound's _RATE and _LENGTH, so every sound's own text must
        // already be in the file.
        text += (i ? ",\n    " : "\n    ") + ("{\"" + n + "\", " + n + "_RATE, " + n + "_LENGTH}");
    }
    text += "\n};\n";
    // The sounds' states share a union: only the one begun last is in use, so the bank's state is
    // as large as the largest of them.
    text += "typedef struct {\n    " + index + " sound;\n    union {\n";
    for (const std::string& n : names)
        text += "        " + n + "_state " + n + ";\n";
    text += "    } u;\n} " + b + "_state;\n";

    // The three functions are one switch over the sounds each; begin first records the sound.
    auto dispatch = [&](const std::string& head, const std::string& first, const std::string& call,
                        const std::string& silence) {
        // The default branch handles an index with no sound. Begin does nothing, and the next
        // functions return 0x80 or 0, the same silence a sound gives after its last sample.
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
