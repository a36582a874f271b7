// IMA ADPCM, the bare nibble stream a board plays: predictor 0 at the start of each sound and a
// step index the header says (0 where the bytes stand alone), no block headers, two samples a byte
// with the first in the low nibble. A sound of an odd number of samples ends in a byte whose high
// nibble is 0 and is never played: a decoder stops after the sound's length. The codec's file
// (Ima4.cpp) holds the encoders of the bare stream, its decoder and the player's C for it; the
// trellis encoder is output/ImaTrellis.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quavel {

// The standard IMA ADPCM tables: the step for each index, and how the index moves for a code's
// magnitude (its low three bits). The player in the headers is written from these same arrays.
constexpr int kImaStepCount = 89;
inline constexpr std::int16_t kImaStep[kImaStepCount] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
inline constexpr std::int8_t kImaIndexShift[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// What the IMA ADPCM decoder holds between nibbles.
struct CImaState {
    std::int16_t nPredictor = 0;
    std::uint8_t nIndex = 0;  // into the step table, 0 to 88
};

// The standard decoder's step: the sample a 4-bit code gives, the state moved on.
std::int16_t ImaDecodeNibble(CImaState& state, std::uint8_t code);

// The plain encoder's step: the code for sample from this state (the state moved on as the
// decoder's will be).
std::uint8_t ImaEncodeNibble(CImaState& state, std::int16_t sample);

// Which IMA encoder, and how hard it searches. nDepth 0 is the trellis (output/ImaTrellis.h),
// which keeps the nStates cheapest decoder states each sample. nDepth 1 is the plain encoder; more
// is the look-ahead search, which weighs each code by the squared error of the best codes of the
// next nDepth - 1 samples too, trying nWidth codes on either side of the plain encoder's choice (in
// the order of the differences they stand for): (2 * nWidth + 1) ^ nDepth trials a sample.
// bChooseStart: the trellis may start the decoder at any step index (StartIndex says which), for
// an output that announces it; else every sound starts at index 0.
struct CImaSearch {
    int nDepth = 0;
    int nWidth = 2;
    int nStates = 32;
    bool bChooseStart = false;
};
constexpr int kImaMaxDepth = 8;
constexpr int kImaMaxStates = 256;

// A code's place in the order of the differences it stands for: -7 ... -0, +0 ... +7.
constexpr int ImaCodeRank(std::uint8_t code)
{
    return (code & 8) ? 7 - (code & 7) : 8 + (code & 7);
}

constexpr std::uint8_t ImaCodeOfRank(int rank)
{
    return static_cast<std::uint8_t>(rank < 8 ? 8 | (7 - rank) : rank - 8);
}

// Codes two a byte, the first in the low nibble; an odd count's last byte has a high nibble of 0.
class CNibblePacker {
public:
    void Put(std::uint8_t code, std::vector<std::uint8_t>& out)
    {
        if (m_bHalf)
            out.push_back(static_cast<std::uint8_t>(m_nLowNibble | (code << 4)));
        else
            m_nLowNibble = code;
        m_bHalf = !m_bHalf;
    }
    void Finish(std::vector<std::uint8_t>& out)
    {
        if (m_bHalf)
            out.push_back(m_nLowNibble);
        m_bHalf = false;
    }

private:
    std::uint8_t m_nLowNibble = 0;
    bool m_bHalf = false;
};

// IMA ADPCM encoder over a stream: blocks of samples in, bytes out. It holds back the nDepth - 1
// samples it still looks ahead over and half a byte, nothing more.
class CImaEncoder {
public:
    explicit CImaEncoder(CImaSearch search = {});
    // Appends the bytes complete so far to out.
    void Encode(const std::int16_t* samples, std::size_t count, std::vector<std::uint8_t>& out);
    // The samples held back and, after an odd count, the last byte with a high nibble of 0.
    void Finish(std::vector<std::uint8_t>& out);

private:
    void EncodeFront(std::size_t ahead, std::vector<std::uint8_t>& out);
    std::int64_t BestError(const CImaState& state, std::size_t from, std::size_t ahead, std::int64_t bound,
                           std::uint8_t* bestCode) const;

    CImaSearch m_search;
    CImaState m_state;
    std::array<std::int16_t, kImaMaxDepth> m_aPending{};
    std::size_t m_nPending = 0;
    CNibblePacker m_packer;
};

}  // namespace quavel
