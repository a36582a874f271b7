#include "output/SampleFormat.h"

#include <iterator>

namespace quavel {
namespace {

constexpr CSampleFormatInfo kFormats[] = {
    {ESampleFormat::U8, "u8", "unsigned 8-bit", "unsigned 8-bit", "uint8_t", false, 8, ESampleCodec::None,
     ESampleFormat::U8, 128, 0x80, 8},
    {ESampleFormat::S8, "s8", "two's complement 8-bit", "signed 8-bit", "int8_t", true, 8, ESampleCodec::None,
     ESampleFormat::S8, 128, 0x00, 8},
    {ESampleFormat::S16, "s16", "16-bit little-endian, two records a sample", "signed 16-bit", "int16_t", true, 16,
     ESampleCodec::None, ESampleFormat::S16, 32768, 0x00, 16},
    // G.711 codes magnitudes inverted: 0xFF is +0.
    {ESampleFormat::Ulaw, "ulaw", "G.711 mu-law, a byte a sample", "G.711 mu-law 8-bit", "uint8_t", false, 8,
     ESampleCodec::Mulaw, ESampleFormat::S16, 32768, 0xFF, 16},
    {ESampleFormat::Ima4, "ima4", "IMA ADPCM, two samples a byte", "IMA ADPCM 4-bit", "uint8_t", false, 4,
     ESampleCodec::ImaAdpcm, ESampleFormat::S16, 32768, 0x00, 16},
};

constexpr bool InEnumOrder()
{
    for (std::size_t i = 0; i < std::size(kFormats); ++i)
        if (static_cast<std::size_t>(kFormats[i].eFormat) != i)
            return false;
    return true;
}
static_assert(InEnumOrder(), "FormatInfo indexes the table by the enum's value");

}  // namespace

const CSampleFormatInfo& FormatInfo(ESampleFormat format)
{
    const auto at = static_cast<std::size_t>(format);
    return at < std::size(kFormats) ? kFormats[at] : kFormats[0];
}

std::span<const CSampleFormatInfo> SampleFormats()
{
    return kFormats;
}

const char* SampleFormatName(ESampleFormat format)
{
    return FormatInfo(format).pszName;
}

std::optional<ESampleFormat> SampleFormatFromName(const std::string& name)
{
    for (const CSampleFormatInfo& f : kFormats)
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
    return samples / perByte + (samples % perByte != 0 ? 1 : 0);
}

std::uint64_t SamplesInBytes(ESampleFormat format, std::uint64_t bytes)
{
    const std::uint64_t bits = FormatInfo(format).nBitsPerSample;
    return bits >= 8 ? bytes / (bits / 8) : bytes * (8 / bits);
}

}  // namespace quavel
