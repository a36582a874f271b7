/*
 * Answers every question about a sample format by finding its row in one table, copied once from
 * the codec files' rows, instead of switching on the format. Lookups by enum or by name scan the
 * five rows in kRows' order, which is also the order SampleFormats hands out and the order
 * SizeFormats keeps among equal choices. The byte and sample counts take only nBitsPerSample from
 * a row, so a format's size arithmetic follows from that one field.
 */
#include "output/SampleFormat.h"

#include "output/codecs/Rows.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace quavel {
namespace {

// In the order the formats are offered; a new codec's row goes here.
const CSampleFormatInfo* const kRows[] = {&codecs::kU8Row, &codecs::kS8Row, &codecs::kS16Row, &codecs::kUlawRow,
                                          &codecs::kIma4Row};

// The rows side by side, as SampleFormats hands them out: copied once, on first use, from the
// codec files' constant rows.
const std::array<CSampleFormatInfo, std::size(kRows)>& Table()
{
    // A function-local static, so the copy is made on the first call and C++ initialises it once
    // even when threads race; the array keeps the rows contiguous for the span SampleFormats
    // returns.
    static const std::array<CSampleFormatInfo, std::size(kRows)> table = [] {
        std::array<CSampleFormatInfo, std::size(kRows)> rows{};
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i] = *kRows[i];
        return rows;
    }();
    return table;
}

}  // namespace

const CSampleFormatInfo& FormatInfo(ESampleFormat format)
{
    for (const CSampleFormatInfo& f : Table())
        if (f.eFormat == format)
            return f;
    return codecs::kU8Row;
}

std::span<const CSampleFormatInfo> SampleFormats()
{
    return Table();
}

std::vector<ESampleFormat> SizeFormats(bool bBetterFirst)
{
    std::vector<const CSampleFormatInfo*> rows;
    for (const CSampleFormatInfo& f : Table())
        if (f.nSizeChoice > 0)
            rows.push_back(&f);
    if (bBetterFirst)
        std::stable_sort(rows.begin(), rows.end(),
                         [](const CSampleFormatInfo* a, const CSampleFormatInfo* b) { return a->nSizeChoice < b->nSizeChoice; });
    std::vector<ESampleFormat> formats;
    for (const CSampleFormatInfo* f : rows)
        formats.push_back(f->eFormat);
    return formats;
}

const char* SampleFormatName(ESampleFormat format)
{
    return FormatInfo(format).pszName;
}

std::optional<ESampleFormat> SampleFormatFromName(const std::string& name)
{
    for (const CSampleFormatInfo& f : Table())
        if (name == f.pszName)
            return f.eFormat;
    return std::nullopt;
}

std::uint64_t BytesForSamples(ESampleFormat format, std::uint64_t samples)
{
    const std::uint64_t bits = FormatInfo(format).nBitsPerSample;
    if (bits >= 8)
        return samples * (bits / 8);
    // Rounded up without samples * bits, which would overflow first.
    const std::uint64_t perByte = 8 / bits;
    // Example for ima4 (4 bits, so perByte is 2): 5 samples give 5 / 2 + 1 = 3 bytes, the last
    // holding one sample and a pad nibble.
    return samples / perByte + (samples % perByte != 0 ? 1 : 0);
}

std::uint64_t SamplesInBytes(ESampleFormat format, std::uint64_t bytes)
{
    const std::uint64_t bits = FormatInfo(format).nBitsPerSample;
    // Counts the pad nibble as a sample: 3 bytes of ima4 give 6 samples.
    return bits >= 8 ? bytes / (bits / 8) : bytes * (8 / bits);
}

}  // namespace quavel
