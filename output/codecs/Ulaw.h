// G.711 mu-law (the 14-bit magnitude of a 16-bit sample, biased by 0x84, as G.711 has it), a byte a
// sample. Encoding a decoded byte gives the byte back, except 0x7F (negative zero), which encodes
// as 0xFF.
#pragma once

#include <cstdint>

namespace quavel {

std::uint8_t MulawFromLinear(std::int16_t sample);
std::int16_t LinearFromMulaw(std::uint8_t code);

}  // namespace quavel
