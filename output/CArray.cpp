#include "output/CArray.h"

#include "output/HexText.h"
#include "res/Strings.h"
#include "wave/Message.h"
#include "wave/WaveFile.h"

#include <algorithm>
#include <iterator>
#include <cstring>
#include <string_view>

#ifndef QUAVEL_VERSION
#define QUAVEL_VERSION "0.0.0.0"
#endif

namespace quavel {
namespace {

// The keywords of C (up to C23) and C++ (up to C++20), and the C++ alternative operator
// spellings: none of them can name an array in a header both languages include.
constexpr std::string_view kKeywords[] = {
    "_Alignas", "_Alignof", "_Atomic", "_BitInt", "_Bool", "_Complex", "_Decimal128", "_Decimal32",
    "_Decimal64", "_Generic", "_Imaginary", "_Noreturn", "_Static_assert", "_Thread_local", "alignas",
    "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch",
    "char", "char16_t", "char32_t", "char8_t", "class", "co_await", "co_return", "co_yield", "compl",
    "concept", "const", "const_cast", "consteval", "constexpr", "constinit", "continue", "decltype",
    "default", "delete", "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern",
    "false", "float", "for", "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace",
    "new", "noexcept", "not", "not_eq", "nullptr", "operator", "or", "or_eq", "private", "protected",
    "public", "register", "reinterpret_cast", "requires", "restrict", "return", "short", "signed",
    "sizeof", "static", "static_assert", "static_cast", "struct", "switch", "template", "this",
    "thread_local", "throw", "true", "try", "typedef", "typeid", "typename", "typeof", "typeof_unqual",
    "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
    "uint8_t", "int8_t", "int16_t", "PROGMEM",  // the header's own types and attribute
};

bool IsIdentifierChar(char c, bool first)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (!first && c >= '0' && c <= '9');
}

// The source's name as it may stand in a C comment: a file name holds no '/', so no "*/"; only
// control characters need replacing.
std::string CommentSafe(const std::string& name)
{
    std::string s = name;
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return s;
}

std::string BaseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Text of the bytes per Put block: each byte's record and a space or a line break.
constexpr std::size_t kBytesPerBlock = 1u << 16;
// The longest literal of a signed sample and its comma: "-32767-1,". -32768 is written so
// because 32768 is no int where int has 16 bits (AVR): negated it would be a long.
constexpr std::size_t kMaxLiteral = 9;

const char* ArrayType(ESampleFormat format)
{
    switch (format) {
    case ESampleFormat::U8: return "uint8_t";
    case ESampleFormat::S8: return "int8_t";
    case ESampleFormat::S16: return "int16_t";
    }
    return "uint8_t";
}

const char* FormatWords(ESampleFormat format)
{
    switch (format) {
    case ESampleFormat::U8: return "unsigned 8-bit";
    case ESampleFormat::S8: return "signed 8-bit";
    case ESampleFormat::S16: return "signed 16-bit";
    }
    return "unsigned 8-bit";
}

// A signed sample as a C literal and its comma, as C and C++ both read it without a warning.
char* PutLiteral(char* p, int v)
{
    if (v == -32768) {
        std::memcpy(p, "-32767-1,", 9);
        return p + 9;
    }
    char digits[8];
    unsigned u = static_cast<unsigned>(v < 0 ? -v : v);
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u > 0);
    if (v < 0)
        *p++ = '-';
    while (n > 0)
        *p++ = digits[--n];
    *p++ = ',';
    return p;
}

}  // namespace

bool IsCIdentifier(const std::string& text)
{
    if (text.empty())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!IsIdentifierChar(text[i], i == 0))
            return false;
    return std::find(std::begin(kKeywords), std::end(kKeywords), text) == std::end(kKeywords);
}

std::string IdentifierFromFileName(const std::string& path)
{
    std::string name = BaseName(path);
    if (const auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    for (char& c : name)
        if (!IsIdentifierChar(c, false))
            c = '_';
    return IsCIdentifier(name) ? name : "wav_" + name;
}

CCArrayFormat CArrayFormatFor(const CWaveFile& wf, std::int32_t targetRate, const std::string& name)
{
    CCArrayFormat f;
    f.strName = name;
    f.strSource = BaseName(wf.Path());
    f.nSourceRate = wf.m_nSamplesPerSec;
    f.nSourceChannels = wf.m_nChannels;
    f.nSourceBits = wf.m_nBitsPerSample;
    const std::int64_t frameBytes = std::int64_t{wf.m_nChannels} * ((wf.m_nBitsPerSample + 7) / 8);
    f.nSourceSamples = frameBytes > 0 ? wf.m_dwSize / static_cast<std::uint64_t>(frameBytes) : 0;
    f.nTargetRate = targetRate;
    return f;
}

EExportResult CCArraySink::Begin(std::uint64_t count)
{
    // C has no empty arrays.
    if (count == 0) {
        QuavelMessageBox(FormatText(text::kNoSamplesForArray, m_out.Name()), EMessageIcon::Stop);
        return EExportResult::Refused;
    }
    m_nCount = count;
    // A record or literal, a space or a line break and indent.
    m_text = AllocateText(kBytesPerBlock * (kMaxLiteral + 6) + 8);
    if (!m_text)
        return EExportResult::NoMemory;
    const CCArrayFormat& f = m_format;
    const std::string& n = f.strName;
    const std::uint64_t samples = m_format.eFormat == ESampleFormat::S16 ? count / 2 : count;
    const std::string array = std::string("static const ") + ArrayType(f.eFormat) + " " + n + "[" + n + "_LENGTH]";
    std::string h;
    h += "/* Generated by quavel-cli " QUAVEL_VERSION " from " + CommentSafe(f.strSource) + "; do not edit.\n";
    h += " * Source: " + std::to_string(f.nSourceRate) + " Hz, " + std::to_string(f.nSourceChannels) +
         " channel(s), " + std::to_string(f.nSourceBits) + " bits, " + std::to_string(f.nSourceSamples) +
         " samples per channel.\n";
    h += " * Output: " + std::to_string(f.nTargetRate) + " Hz, 1 channel, " + FormatWords(f.eFormat) + ", " +
         std::to_string(samples) + " samples.\n */\n";
    h += "#ifndef QUAVEL_" + n + "_H\n#define QUAVEL_" + n + "_H\n\n#include <stdint.h>\n";
    if (f.bProgmem)
        h += "#ifdef __AVR__\n#include <avr/pgmspace.h>\n#endif\n";
    h += "\n#define " + n + "_RATE " + std::to_string(f.nTargetRate) + "\n";
    h += "#define " + n + "_LENGTH " + std::to_string(samples) + "\n\n";
    // A header may be included where the array is not used.
    h += "#ifdef __GNUC__\n__attribute__((unused))\n#endif\n";
    if (f.bProgmem)
        h += "#ifdef __AVR__\n" + array + " PROGMEM = {\n#else\n" + array + " = {\n#endif\n";
    else
        h += array + " = {\n";
    return m_out.Write(h.data(), h.size()) ? EExportResult::Written : EExportResult::WriteFailed;
}

bool CCArraySink::Put(const std::uint8_t* bytes, std::size_t count)
{
    const auto& records = RecordTable();
    const std::size_t perLine = std::max<std::size_t>(m_format.nPerLine, 1);
    while (count > 0) {
        const std::size_t n = std::min(count, kBytesPerBlock);
        char* p = m_text.get();
        const bool wide = m_format.eFormat == ESampleFormat::S16;
        for (std::size_t i = 0; i < n; ++i) {
            // A 16-bit sample is one element, written once its high byte is here.
            const std::uint64_t at = m_nPut++;
            if (wide && at % 2 == 0) {
                m_low = bytes[i];
                continue;
            }
            const std::uint64_t element = wide ? at / 2 : at;
            if (element % perLine != 0) {
                *p++ = ' ';
            } else {
                if (element > 0)
                    *p++ = '\n';
                std::memcpy(p, "    ", 4);
                p += 4;
            }
            switch (m_format.eFormat) {
            case ESampleFormat::U8:
                std::memcpy(p, &records[bytes[i]], sizeof(std::uint64_t));
                p += kRecordSize;
                break;
            case ESampleFormat::S8: p = PutLiteral(p, static_cast<std::int8_t>(bytes[i])); break;
            case ESampleFormat::S16:
                p = PutLiteral(p, static_cast<std::int16_t>(static_cast<std::uint16_t>(m_low | bytes[i] << 8)));
                break;
            }
        }
        if (!m_out.Write(m_text.get(), static_cast<std::size_t>(p - m_text.get())))
            return false;
        bytes += n;
        count -= n;
    }
    return true;
}

bool CCArraySink::End()
{
    if (CountMismatch(m_out, m_nCount, m_nPut))
        return false;
    static const char tail[] = "\n};\n\n#endif\n";
    return m_out.Write(tail, sizeof tail - 1);
}

}  // namespace quavel
