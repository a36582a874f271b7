// The trellis IMA ADPCM encoder: a Viterbi search over the decoder's state (predictor, step index).
// Each sample every kept state tries the few codes around the plain encoder's choice; where two
// paths reach the same state (or one as good: ImaTrellis.cpp says when) only the cheaper goes on,
// and of the states reached the nStates with the least squared error so far are kept, a few of
// each step index at most. A path's codes are decided kImaDecisionDelay samples after the sample
// they code, so the encoder streams in a fixed amount of memory; the states that do not descend
// from the path decided are dropped then, so what is written is always one path, and the standard
// decoder follows exactly the states the encoder did.
#pragma once

#include "output/codecs/Ima4.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quavel {

// How many samples the encoder waits before it decides the codes of a sample: more costs memory
// (nStates bytes and nStates two-byte links a sample), and past this gains nothing measurable.
constexpr std::size_t kImaDecisionDelay = 32;

class CImaTrellis {
public:
    // nStates: 1 to kImaMaxStates. chooseStart: the decoder may start at any step index (the
    // header announces it); else at 0, as a reader of the bare nibbles assumes.
    CImaTrellis(int nStates, bool chooseStart);
    void Encode(const std::int16_t* samples, std::size_t count, std::vector<std::uint8_t>& out);
    // The codes not yet decided and, after an odd count, the last byte with a high nibble of 0.
    // The encoder then starts over.
    void Finish(std::vector<std::uint8_t>& out);
    // The step index the decoder starts at, of the sound being encoded (settled before its first
    // byte is out) or of the one just finished.
    std::uint8_t StartIndex() const { return m_nStart; }
    // The squared error of the sound just finished as the encoder's states predicted it: what the
    // standard decoder, started at StartIndex, makes of the bytes has exactly this error.
    std::uint64_t SquaredError() const { return m_nFinishedError; }

private:
    struct CNode {
        std::int64_t nCost;
        std::int16_t nPredictor;
        std::uint8_t nIndex;
        std::uint8_t nStart;  // the step index the path began with
        std::uint16_t nParent;  // in the step before's nodes
        std::uint8_t nCode;
    };

    void Reset();
    void Step(std::int16_t sample);
    void Offer(const CNode& node);
    void Keep();
    void Decide(std::size_t steps, std::vector<std::uint8_t>& out);
    std::size_t Row(std::size_t step) const { return (m_nFirst + step) % m_nRows; }

    std::size_t m_nStates;
    std::size_t m_nPerIndex;  // the most states of one step index kept
    bool m_bChooseStart;
    std::vector<CNode> m_nodes;  // the states kept after the last sample, cheapest first
    // The next sample's states: for each step index its m_nPerIndex cheapest, cheapest first, in
    // m_aFilled of its slots; m_touched the indices with any.
    std::vector<CNode> m_slots;
    std::array<std::size_t, kImaStepCount> m_aFilled{};
    // The cost a state must not pass to get into its index's slots: the dearest there once full.
    std::array<std::int64_t, kImaStepCount> m_aDearest{};
    std::vector<std::uint8_t> m_touched;
    std::vector<CNode> m_candidates;  // the next sample's states gathered, to keep the cheapest
    // The links of the samples not yet decided, a row each in a ring: the parent and the code of
    // each node kept at that sample.
    std::vector<std::uint16_t> m_parents;
    std::vector<std::uint8_t> m_codes;
    std::size_t m_nRows;
    std::size_t m_nFirst = 0;  // the row of the oldest sample not decided
    std::size_t m_nPending = 0;  // samples not decided
    std::vector<std::uint8_t> m_path;  // scratch: a path's codes, oldest first
    std::uint8_t m_nStart = 0;
    std::uint64_t m_nSettled = 0;  // the error of the codes decided so far
    std::uint64_t m_nFinishedError = 0;
    bool m_bDecided = false;  // m_nStart is this sound's
    CNibblePacker m_packer;
};

}  // namespace quavel
