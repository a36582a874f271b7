#include "output/CArray.h"

#include "output/HexText.h"
#include "output/Player.h"
#include "base/Message.h"

#include <algorithm>
#include <iterator>
#include <cstring>
#include <string_view>

#ifndef QUAVEL_VERSION
#define QUAVEL_VERSION "0.0.0.0"
#endif

namespace quavel {
namespace {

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

// Text of the bytes per Put block: each byte's record and a space or a line break.
constexpr std::size_t kBytesPerBlock = 1u << 16;
// The longest literal of a signed sample and its comma: "-32767-1,". -32768 is written so
// because 32768 is no int where int has 16 bits (AVR): negated it would be a long.
constexpr std::size_t kMaxLiteral = 9;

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

// The most bytes one AVR object may have (avr-gcc: "size of array is too large" past PTRDIFF_MAX).
constexpr std::uint64_t kPartBytes = 32767;

// Once per translation unit, in a header whose sound comes in parts. On an AVR with more than
// 64 KiB of flash the parts go after the program's code (a .text section: the linker puts every
// .progmem one below the code, where the core's own tables must stay within the 64 KiB a near
// read reaches), and are read by their far address.
constexpr std::string_view kPartsCommon = R"(#ifndef QUAVEL_PARTS
#define QUAVEL_PARTS
#if defined(__AVR__) && defined(RAMPZ) && FLASHEND > 0xFFFF
#define QUAVEL_PART_FLASH __attribute__((__section__(".text.quavel_parts")))
#define QUAVEL_PART_BYTE(a, i) pgm_read_byte_far(pgm_get_far_address(a) + (i))
#define QUAVEL_PART_WORD(a, i) pgm_read_word_far(pgm_get_far_address(a) + 2u * (i))
#elif defined(__AVR__)
#define QUAVEL_PART_FLASH PROGMEM
#define QUAVEL_PART_BYTE(a, i) pgm_read_byte(&(a)[i])
#define QUAVEL_PART_WORD(a, i) pgm_read_word(&(a)[i])
#else
#define QUAVEL_PART_BYTE(a, i) ((a)[i])
#define QUAVEL_PART_WORD(a, i) ((a)[i])
#endif
#endif

)";

}  // namespace

std::uint64_t CCArraySink::Parts() const
{
    return m_nPartElements > 0 ? (m_nElements + m_nPartElements - 1) / m_nPartElements : 0;
}

std::string CCArraySink::PartOpening(std::uint64_t part) const
{
    const std::string& n = m_format.strName;
    const std::uint64_t size = std::min(m_nPartElements, m_nElements - part * m_nPartElements);
    const std::string array = std::string("static const ") + FormatInfo(m_format.eFormat).pszArrayType + " " + n + "_" +
                              std::to_string(part) + "[" + std::to_string(size) + "]";
    std::string h = "#ifdef __GNUC__\n__attribute__((unused))\n#endif\n";
    if (m_format.bProgmem)
        return h + "#ifdef __AVR__\n" + array + " QUAVEL_PART_FLASH = {\n#else\n" + array + " = {\n#endif\n";
    return h + array + " = {\n";
}

EExportResult CCArraySink::Begin(const CStreamHeader& header)
{
    const std::uint64_t count = header.nBytes;
    if (header.layout)
        m_layout = *header.layout;
    m_start = header.start;
    // C has no empty arrays.
    if (count == 0) {
        ReportFault({EFault::NoSamplesForArray, m_out.Name(), {}, {}, EMessageIcon::Stop});
        return EExportResult::Refused;
    }
    m_nCount = count;
    // A record or literal, a space or a line break and indent.
    m_text = AllocateText(kBytesPerBlock * (kMaxLiteral + 6) + 8);
    if (!m_text)
        return EExportResult::NoMemory;
    const CCArrayFormat& f = m_format;
    const std::string& n = f.strName;
    const CSampleFormatInfo& info = FormatInfo(f.eFormat);
    const std::uint64_t samples = header.layout ? m_layout.nSamples : SamplesInBytes(f.eFormat, count);
    if (f.bPlayer && m_layout.bLoop && info.pCodec->HasState())
        m_pLoopDecoder = std::make_unique<CSampleDecoder>(f.eFormat, m_layout.nLoopStart, m_start);
    const std::uint64_t elements = info.nBitsPerSample == 16 && info.bValueArray ? count / 2 : count;
    const std::uint64_t perPart = kPartBytes / (info.nBitsPerSample == 16 && info.bValueArray ? 2 : 1);
    m_nPartElements = f.bPlayer && (elements > perPart || f.bAllInParts) ? perPart : 0;
    m_nElements = elements;
    const std::string array = std::string("static const ") + info.pszArrayType + " " + n + "[" + n +
                              (f.bPlayer && !info.bValueArray ? "_BYTES]" : "_LENGTH]");
    std::string h;
    h += "/* Generated by quavel-cli " QUAVEL_VERSION " from " + CommentSafe(f.strSource) + "; do not edit.\n";
    h += " * Source: " + std::to_string(f.nSourceRate) + " Hz, " + std::to_string(f.nSourceChannels) +
         " channel(s), " + std::to_string(f.nSourceBits) + " bits, " + std::to_string(f.nSourceSamples) +
         " samples per channel.\n";
    h += " * Output: " + std::to_string(f.nTargetRate) + " Hz, 1 channel, " + info.pszWords + ", " +
         std::to_string(samples) + " samples.\n */\n";
    h += "#ifndef QUAVEL_" + n + "_H\n#define QUAVEL_" + n + "_H\n\n#include <stdint.h>\n";
    if (f.bProgmem)
        h += "#ifdef __AVR__\n#include <avr/pgmspace.h>\n#endif\n";
    h += "\n#define " + n + "_RATE " + std::to_string(f.nTargetRate) + "\n";
    h += "#define " + n + "_LENGTH " + std::to_string(samples) + "\n";
    if (f.bPlayer) {
        h += "#define " + n + "_BYTES " + std::to_string(count) + "\n";
        if (m_layout.bLoop)
            h += "#define " + n + "_LOOP_START " + std::to_string(m_layout.nLoopStart) + "\n#define " + n + "_LOOP_END " +
                 std::to_string(m_layout.nLoopEnd) + "\n";
        if (m_nPartElements > 0)
            h += "#define " + n + "_PART " + std::to_string(m_nPartElements) + "\n#define " + n + "_PARTS " +
                 std::to_string(Parts()) + "\n";
    }
    h += "\n";
    if (m_nPartElements > 0) {
        h += f.bProgmem ? std::string(kPartsCommon) : std::string();
        h += PartOpening(0);
        return m_out.Write(h.data(), h.size()) ? EExportResult::Written : EExportResult::WriteFailed;
    }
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
    const CSampleFormatInfo& info = FormatInfo(m_format.eFormat);
    const bool values = info.bValueArray;
    const bool wide = info.nBitsPerSample == 16;
    while (count > 0) {
        const std::size_t n = std::min(count, kBytesPerBlock);
        char* p = m_text.get();
        FollowLoopState(bytes, n);
        for (std::size_t i = 0; i < n; ++i) {
            // A 16-bit sample is one element, written once its high byte is here.
            const std::uint64_t at = m_nPut++;
            if (wide && at % 2 == 0) {
                m_low = bytes[i];
                continue;
            }
            const std::uint64_t element = wide ? at / 2 : at;
            const std::uint64_t inPart = m_nPartElements > 0 ? element % m_nPartElements : element;
            if (inPart == 0 && element > 0 && m_nPartElements > 0) {
                // The next part opens: what is in the block so far goes first.
                const std::string opening = "\n};\n\n" + PartOpening(element / m_nPartElements);
                if (!m_out.Write(m_text.get(), static_cast<std::size_t>(p - m_text.get())) ||
                    !m_out.Write(opening.data(), opening.size()))
                    return false;
                p = m_text.get();
            }
            if (inPart % perLine != 0) {
                *p++ = ' ';
            } else {
                if (inPart > 0)
                    *p++ = '\n';
                std::memcpy(p, "    ", 4);
                p += 4;
            }
            if (!values) {
                std::memcpy(p, &records[bytes[i]], sizeof(std::uint64_t));
                p += kRecordSize;
            } else if (wide) {
                p = PutLiteral(p, static_cast<std::int16_t>(static_cast<std::uint16_t>(m_low | bytes[i] << 8)));
            } else {
                p = PutLiteral(p, static_cast<std::int8_t>(bytes[i]));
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
    if (!m_format.bPlayer)
        return m_out.Write(tail, sizeof tail - 1);
    const std::string& n = m_format.strName;
    std::string t = "\n};\n";
    const ICodec& codec = *FormatInfo(m_format.eFormat).pCodec;
    if (TakesCodecStart())
        t += codec.StartDefines(n, m_start);
    // The decoder's state at the loop's start, which a jump back to it must restore.
    if (m_pLoopDecoder)
        t += codec.LoopDefines(n, m_pLoopDecoder->State());
    t += PlayerText(n, m_format.eFormat, m_format.bProgmem, Parts());
    if (m_layout.bLoop)
        t += LoopText(n, m_format.eFormat);
    t += "\n#endif\n";
    return m_out.Write(t.data(), t.size());
}

bool CCArraySink::TakesCodecStart() const
{
    return m_format.bPlayer && FormatInfo(m_format.eFormat).pCodec->HasState();
}

void CCArraySink::FollowLoopState(const std::uint8_t* bytes, std::size_t count)
{
    if (!m_pLoopDecoder || m_pLoopDecoder->Left() == 0)
        return;
    m_loopSamples.clear();
    m_pLoopDecoder->Decode(bytes, count, m_loopSamples);
}

}  // namespace quavel
