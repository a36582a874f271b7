// The integer PCM samples of a WAV's data, little-endian as the file holds them. Inline: the
// exact conversion turns every 16-bit sample it reads through here.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace quavel {

// The sample at p, bits wide (8, 16, 24 or 32), as a signed value: an 8-bit sample is unsigned
// with 0x80 its zero, the wider ones are two's complement.
inline std::int32_t DecodePcm(const std::uint8_t* p, int bits)
{
    if (bits == 8)
        return static_cast<std::int32_t>(p[0]) - 128;
    const int width = bits / 8;
    std::uint32_t u = 0;
    for (int b = 0; b < width; ++b)
        u |= static_cast<std::uint32_t>(p[b]) << (8 * b);
    // Moved to the top, the sample's sign bit is the word's; the shift back carries it down.
    const int unused = 32 - 8 * width;
    return static_cast<std::int32_t>(u << unused) >> unused;
}

// count 16-bit samples read from the data straight into place, made native ones: on a
// little-endian machine they already are.
inline void Pcm16FromLittleEndian([[maybe_unused]] std::int16_t* samples, [[maybe_unused]] std::size_t count)
{
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t i = 0; i < count; ++i)
            samples[i] = static_cast<std::int16_t>(DecodePcm(reinterpret_cast<const std::uint8_t*>(samples + i), 16));
    }
}

}  // namespace quavel
