// How the output samples are written down as bytes. The exact conversion always writes U8; the
// filtered pipeline writes any of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quavel {

enum class ESampleFormat {
    U8,   // unsigned 8-bit, silence 0x80: one record a sample
    S8,   // two's complement 8-bit, silence 0x00: one record a sample
    S16,  // two's complement 16-bit little-endian: two records a sample, low byte first
    Ulaw, // G.711 mu-law: one record a sample (output/Codec.h)
    Ima4, // IMA ADPCM, 4 bits a sample, the first in the low nibble: one record two samples
};

// The option's spelling ("u8", "s8", "s16", "ulaw", "ima4").
const char* SampleFormatName(ESampleFormat format);
std::optional<ESampleFormat> SampleFormatFromName(const std::string& name);

// The bytes that samples take in this format; an odd count in ima4 ends in half a byte of padding.
std::uint64_t BytesForSamples(ESampleFormat format, std::uint64_t samples);

}  // namespace quavel
