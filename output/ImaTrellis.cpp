#include "output/ImaTrellis.h"

#include <algorithm>
#include <array>
#include <limits>

namespace quavel {
namespace {

// The codes each state tries, around the plain encoder's choice (which rounds the magnitude down):
// one code of a smaller magnitude and two of a larger, in the order of the differences they stand
// for. A wider choice has not paid for its time on speech; a narrower one loses 0.15 dB there and
// over a dB on chords, whose attacks want the step to grow faster than the plain codes let it.
constexpr int kSmaller = 1;
constexpr int kLarger = 2;

// Two states of the same step index whose predictors lie within the same eighth of the step go on
// much alike: only the cheaper is kept, and at most nStates / kStatesPerIndex states of one step
// index. Without both the kept states fill with near copies of the cheapest path, and the paths
// through another step (dearer now, cheaper a few samples on) are lost: on speech at 8000 Hz the
// trellis then falls behind the three-sample look-ahead search.
constexpr int kMergeShift = 3;
constexpr int kStatesPerIndex = 16;

// The bucket of a state's predictor within its step index.
constexpr std::array<std::uint8_t, kImaStepCount> MergeShifts()
{
    std::array<std::uint8_t, kImaStepCount> shifts{};
    for (int i = 0; i < kImaStepCount; ++i) {
        int bits = 0;
        while ((kImaStep[i] >> (bits + 1)) > 0)
            ++bits;
        shifts[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::max(bits - kMergeShift, 0));
    }
    return shifts;
}
constexpr std::array<std::uint8_t, kImaStepCount> kMergeShifts = MergeShifts();

// The order the kept states are in: the cheapest first, then by state, so that every standard
// library keeps the same ones in the same order.
bool Cheaper(const auto& a, const auto& b)
{
    if (a.nCost != b.nCost)
        return a.nCost < b.nCost;
    return a.nPredictor != b.nPredictor ? a.nPredictor < b.nPredictor : a.nIndex < b.nIndex;
}

// The rank of the code the plain encoder (ImaEncodeNibble) gives for this difference and step,
// without a branch on each bit.
int PlainRank(int diff, int step)
{
    const int negative = diff < 0;
    int left = negative ? -diff : diff;
    int magnitude = 0;
    for (int bit = 4; bit != 0; bit >>= 1) {
        const int set = left >= step;
        magnitude |= bit * set;
        left -= step * set;
        step >>= 1;
    }
    return negative ? 7 - magnitude : 8 + magnitude;
}

}  // namespace

CImaTrellis::CImaTrellis(int nStates, bool chooseStart)
    : m_nStates(static_cast<std::size_t>(std::clamp(nStates, 1, kImaMaxStates))),
      m_nPerIndex(std::max<std::size_t>(m_nStates / kStatesPerIndex, 1)), m_bChooseStart(chooseStart),
      m_nRows(2 * kImaDecisionDelay)
{
    m_slots.resize(kImaStepCount * m_nPerIndex);
    m_aDearest.fill(std::numeric_limits<std::int64_t>::max());
    m_parents.resize(m_nRows * m_nStates);
    m_codes.resize(m_nRows * m_nStates);
    m_candidates.reserve(kImaStepCount * m_nPerIndex);
    Reset();
}

void CImaTrellis::Reset()
{
    m_nodes.clear();
    // The start is a state like any other: with a free choice every step index is tried, and the
    // path decided says which it began with.
    const int starts = m_bChooseStart ? kImaStepCount : 1;
    for (int i = 0; i < starts; ++i)
        m_nodes.push_back({0, 0, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 0, 0});
    m_nFirst = 0;
    m_nPending = 0;
    m_bDecided = false;
    m_nSettled = 0;
}

void CImaTrellis::Encode(const std::int16_t* samples, std::size_t count, std::vector<std::uint8_t>& out)
{
    for (std::size_t i = 0; i < count; ++i) {
        Step(samples[i]);
        if (m_nPending == m_nRows)
            Decide(kImaDecisionDelay, out);
    }
}

void CImaTrellis::Finish(std::vector<std::uint8_t>& out)
{
    if (m_nPending > 0)
        Decide(m_nPending, out);
    else if (!m_bDecided)
        m_nStart = 0;
    m_packer.Finish(out);
    m_nFinishedError = m_nSettled;
    Reset();
}

void CImaTrellis::Step(std::int16_t sample)
{
    for (std::uint8_t index : m_touched) {
        m_aFilled[index] = 0;
        m_aDearest[index] = std::numeric_limits<std::int64_t>::max();
    }
    m_touched.clear();
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        const CNode& from = m_nodes[i];
        // The differences of the eight magnitudes, as the decoder adds them up (ImaDecodeNibble).
        const int step = kImaStep[from.nIndex];
        std::array<int, 8> diff;
        diff[0] = step >> 3;
        diff[1] = diff[0] + (step >> 2);
        diff[2] = diff[0] + (step >> 1);
        diff[3] = diff[2] + (step >> 2);
        for (std::size_t m = 0; m < 4; ++m)
            diff[m + 4] = diff[m] + step;
        const int rank = PlainRank(sample - from.nPredictor, step);
        const int first = rank >= 8 ? rank - kSmaller : rank - kLarger;
        const int last = rank >= 8 ? rank + kLarger : rank + kSmaller;
        // The plain code first: a tie goes its way, so silence stays the plain encoder's 0x00.
        const int lowest = std::max(first, 0);
        const int highest = std::min(last, 15);
        for (int k = lowest - 1; k <= highest; ++k) {
            if (k == rank)
                continue;
            const std::uint8_t code = ImaCodeOfRank(k < lowest ? rank : k);
            const int d = diff[code & 7];
            const int predictor = std::clamp(from.nPredictor + ((code & 8) ? -d : d), -32768, 32767);
            const int index = std::clamp(from.nIndex + kImaIndexShift[code & 7], 0, kImaStepCount - 1);
            const std::int32_t error = sample - predictor;
            const std::int64_t cost = from.nCost + std::int64_t{error} * error;
            // Most states reached are dearer than all their index keeps already: passed by here.
            if (cost > m_aDearest[static_cast<std::size_t>(index)])
                continue;
            Offer({cost, static_cast<std::int16_t>(predictor), static_cast<std::uint8_t>(index), from.nStart,
                   static_cast<std::uint16_t>(i), code});
        }
    }
    Keep();
}

// A state reached: into its step index's few cheapest, unless a cheaper one as good as the same
// is there already.
void CImaTrellis::Offer(const CNode& node)
{
    CNode* const list = &m_slots[node.nIndex * m_nPerIndex];
    std::size_t& filled = m_aFilled[node.nIndex];
    if (filled == 0)
        m_touched.push_back(node.nIndex);
    const int shift = kMergeShifts[node.nIndex];
    const int bucket = node.nPredictor >> shift;
    std::size_t at = filled;
    for (std::size_t i = 0; i < filled; ++i) {
        if ((list[i].nPredictor >> shift) == bucket) {
            // The same state, or as good as: the cheaper goes on (the first on a tie).
            if (!Cheaper(node, list[i]))
                return;
            at = i;
            break;
        }
    }
    if (at == filled) {
        if (filled == m_nPerIndex) {
            if (!Cheaper(node, list[filled - 1]))
                return;
            at = filled - 1;
        } else {
            ++filled;
        }
    }
    // Into its place in the list, cheapest first.
    for (; at > 0 && Cheaper(node, list[at - 1]); --at)
        list[at] = list[at - 1];
    list[at] = node;
    if (filled == m_nPerIndex)
        m_aDearest[node.nIndex] = list[filled - 1].nCost;
}

void CImaTrellis::Keep()
{
    m_candidates.clear();
    for (std::uint8_t index : m_touched)
        m_candidates.insert(m_candidates.end(), &m_slots[index * m_nPerIndex],
                            &m_slots[index * m_nPerIndex] + m_aFilled[index]);
    const auto less = [](const CNode& a, const CNode& b) { return Cheaper(a, b); };
    const auto keep = static_cast<std::ptrdiff_t>(std::min(m_nStates, m_candidates.size()));
    std::nth_element(m_candidates.begin(), m_candidates.begin() + keep, m_candidates.end(), less);
    std::sort(m_candidates.begin(), m_candidates.begin() + keep, less);
    m_nodes.assign(m_candidates.begin(), m_candidates.begin() + keep);
    const std::size_t row = Row(m_nPending) * m_nStates;
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        m_parents[row + i] = m_nodes[i].nParent;
        m_codes[row + i] = m_nodes[i].nCode;
    }
    ++m_nPending;
}

// Writes the codes of the oldest steps pending samples along the cheapest path, and keeps only
// the states that descend from the state that path reaches at the last of them.
void CImaTrellis::Decide(std::size_t steps, std::vector<std::uint8_t>& out)
{
    m_path.resize(m_nPending);
    std::size_t node = 0;
    std::size_t ancestor = 0;
    for (std::size_t s = m_nPending; s-- > 0;) {
        const std::size_t row = Row(s) * m_nStates;
        m_path[s] = m_codes[row + node];
        if (s + 1 == steps)
            ancestor = node;
        node = m_parents[row + node];
    }
    m_nStart = m_nodes.front().nStart;
    m_bDecided = true;
    for (std::size_t s = 0; s < steps; ++s)
        m_packer.Put(m_path[s], out);

    const std::size_t last = Row(m_nPending - 1) * m_nStates;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        std::size_t a = i;
        for (std::size_t s = m_nPending - 1; s >= steps; --s)
            a = m_parents[Row(s) * m_nStates + a];
        if (steps < m_nPending && a != ancestor)
            continue;
        m_nodes[kept] = m_nodes[i];
        m_parents[last + kept] = m_parents[last + i];
        m_codes[last + kept] = m_codes[last + i];
        ++kept;
    }
    m_nodes.resize(kept);
    // Only the differences between the costs matter: kept small, they never overflow.
    const std::int64_t least = m_nodes.front().nCost;
    for (CNode& n : m_nodes)
        n.nCost -= least;
    m_nSettled += static_cast<std::uint64_t>(least);
    m_nFirst = Row(steps);
    m_nPending -= steps;
}

}  // namespace quavel
