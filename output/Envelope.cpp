/*
 * Decodes output bytes back to float samples and keeps a sound's min/max envelope so that any span
 * of samples reduces to a min and a max cheaply. A CEnvelope holds either every sample (span 1) or
 * one min and one max per run of m_nSpan samples. MakeBlocks adds a min and a max per kBlock kept
 * values, and Range combines whole blocks with the ragged ends read value by value. Columns turns
 * fractional sample positions into ranges of kept values. CEnvelopeBuilder fills its own envelope
 * through friend access: it switches to runs of 4 once m_nMaxKept samples are kept, and halves the
 * runs each time their count reaches m_nMaxKept / 2. Finish flushes the partial run and builds the
 * blocks.
 */
#include "output/Envelope.h"

#include "output/Codec.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quavel {

std::vector<float> DecodeSamples(const std::uint8_t* bytes, std::size_t count, ESampleFormat format)
{
    std::vector<std::int16_t> decoded;
    CSampleDecoder(format, std::numeric_limits<std::uint64_t>::max()).Decode(bytes, count, decoded);
    std::vector<float> out(decoded.size());
    // Dividing by 32768 maps -32768 to exactly -1 and 32767 to 32767/32768, so every value lies in
    // [-1, 1).
    std::transform(decoded.begin(), decoded.end(), out.begin(), [](std::int16_t v) { return static_cast<float>(v) / 32768.0f; });
    return out;
}

// m_nSize is declared before m_samples, so it reads the size before the vector is moved from;
// m_nSpan keeps its default of 1, which makes the envelope exact.
CEnvelope::CEnvelope(std::vector<float> samples) : m_nSize(samples.size()), m_samples(std::move(samples))
{
    MakeBlocks();
}

std::size_t CEnvelope::KeptBytes() const
{
    // In exact mode the run vectors are empty, and once runs are kept the builder has released
    // m_samples, so this is the live kept data plus about 2/256 of it for blocks.
    return sizeof(float) * (m_samples.size() + m_runMin.size() + m_runMax.size() + m_blockMin.size() +
                            m_blockMax.size());
}

void CEnvelope::MakeBlocks()
{
    // Blocks summarise the same vectors Range reads; when exact, both min and max come from the
    // samples themselves.
    const std::vector<float>& lo = Exact() ? m_samples : m_runMin;
    const std::vector<float>& hi = Exact() ? m_samples : m_runMax;
    // The trailing partial block gets no entry; Range never asks for it because lastBlock rounds
    // end down. For example, 600 kept values give 2 blocks over values 0 to 511, and the last 88
    // are read one by one.
    const std::size_t blocks = lo.size() / kBlock;
    m_blockMin.resize(blocks);
    m_blockMax.resize(blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        const auto from = static_cast<std::ptrdiff_t>(b * kBlock);
        const auto to = static_cast<std::ptrdiff_t>((b + 1) * kBlock);
        m_blockMin[b] = *std::min_element(lo.begin() + from, lo.begin() + to);
        m_blockMax[b] = *std::max_element(hi.begin() + from, hi.begin() + to);
    }
}

// begin and end count kept values: samples when exact, runs otherwise.
CEnvelopeColumn CEnvelope::Range(std::size_t begin, std::size_t end) const
{
    // An empty or reversed range returns the default column, with bEmpty set.
    CEnvelopeColumn col;
    if (begin >= end)
        return col;
    const float* lo = Exact() ? m_samples.data() : m_runMin.data();
    const float* hi = Exact() ? m_samples.data() : m_runMax.data();
    col.bEmpty = false;
    col.fMin = std::numeric_limits<float>::infinity();
    col.fMax = -std::numeric_limits<float>::infinity();
    auto raw = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            col.fMin = std::min(col.fMin, lo[i]);
            col.fMax = std::max(col.fMax, hi[i]);
        }
    };
    // Whole blocks from their kept min/max, the ragged ends value by value.
    const std::size_t firstBlock = (begin + kBlock - 1) / kBlock;
    const std::size_t lastBlock = end / kBlock;
    // With begin 300 and end 500, firstBlock is 2 and lastBlock is 1: no whole block lies inside,
    // so every value is read.
    if (firstBlock >= lastBlock) {
        raw(begin, end);
        return col;
    }
    raw(begin, firstBlock * kBlock);
    for (std::size_t b = firstBlock; b < lastBlock; ++b) {
        col.fMin = std::min(col.fMin, m_blockMin[b]);
        col.fMax = std::max(col.fMax, m_blockMax[b]);
    }
    raw(lastBlock * kBlock, end);
    return col;
}

std::vector<CEnvelopeColumn> CEnvelope::Columns(double first, double perColumn, std::size_t columns) const
{
    std::vector<CEnvelopeColumn> out(columns);
    // Written as !(perColumn > 0) so that a NaN perColumn also leaves every column empty.
    if (!(perColumn > 0.0) || !std::isfinite(first))
        return out;
    const auto size = static_cast<double>(m_nSize);
    for (std::size_t c = 0; c < columns; ++c) {
        const double start = std::floor(first + static_cast<double>(c) * perColumn);
        double end = std::floor(first + static_cast<double>(c + 1) * perColumn);
        // For example, with first 10.2 and perColumn 0.3, column 0 spans floor 10 to floor 10.5 =
        // 10, so end becomes 11 and the column shows sample 10.
        end = std::max(end, start + 1.0);
        // Columns wholly before sample 0 or at or past the end stay empty; columns partly outside
        // are clipped below.
        if (end <= 0.0 || start >= size)
            continue;
        const auto from = static_cast<std::size_t>(std::max(start, 0.0));
        // For example, with span 4, samples 5 to 9 (from 5, to 10) become Range(1, 3): runs 1 and
        // 2, which cover samples 4 to 11.
        const auto to = static_cast<std::size_t>(std::min(end, size));
        // The runs the samples fall in, the last one perhaps only partly.
        out[c] = Range(from / m_nSpan, (to + m_nSpan - 1) / m_nSpan);
    }
    return out;
}

// Raised to at least 4 and rounded down to a multiple of 4, so that the switch to runs of 4 splits
// the kept samples exactly and the run count stays even for Halve. For example, 10 becomes 8 and 2
// becomes 4.
CEnvelopeBuilder::CEnvelopeBuilder(std::size_t nMaxKept) : m_nMaxKept(std::max<std::size_t>(nMaxKept, 4) / 4 * 4) {}

void CEnvelopeBuilder::Add(const float* samples, std::size_t count)
{
    CEnvelope& e = m_env;
    for (std::size_t i = 0; i < count; ++i) {
        const float v = samples[i];
        // Counts every sample handed over, whether it is kept or only folded into a run.
        ++e.m_nSize;
        if (e.Exact()) {
            e.m_samples.push_back(v);
            if (e.m_samples.size() == m_nMaxKept) {
                // From every sample to runs of 4: a quarter of the values, each a min and a max.
                e.m_nSpan = 4;
                // The switch leaves m_nMaxKept / 4 runs, and runs grow to at most m_nMaxKept / 2
                // before Halve shrinks them.
                e.m_runMin.reserve(m_nMaxKept / 2);
                e.m_runMax.reserve(m_nMaxKept / 2);
                for (std::size_t r = 0; r < m_nMaxKept; r += 4) {
                    const auto [lo, hi] = std::minmax_element(e.m_samples.begin() + static_cast<std::ptrdiff_t>(r),
                                                              e.m_samples.begin() + static_cast<std::ptrdiff_t>(r + 4));
                    e.m_runMin.push_back(*lo);
                    e.m_runMax.push_back(*hi);
                }
                // Swapping with an empty vector releases the samples' memory. With m_nSpan now 4,
                // Exact() is false, and later samples go into runs starting from m_nInRun 0.
                std::vector<float>().swap(e.m_samples);
            }
            continue;
        }
        if (m_nInRun == 0) {
            m_fRunMin = v;
            m_fRunMax = v;
        } else {
            m_fRunMin = std::min(m_fRunMin, v);
            m_fRunMax = std::max(m_fRunMax, v);
        }
        if (++m_nInRun < e.m_nSpan)
            continue;
        e.m_runMin.push_back(m_fRunMin);
        e.m_runMax.push_back(m_fRunMax);
        m_nInRun = 0;
        // For example, with nMaxKept 8: 8 samples become 2 runs of 4; at 16 samples there are 4
        // runs, which Halve turns into 2 runs of 8.
        if (e.m_runMin.size() == m_nMaxKept / 2)
            Halve();
    }
}

// Runs twice as long, half as many: neighbours merged. Their count is even here, so the run being
// gathered simply becomes the first half of a longer one.
void CEnvelopeBuilder::Halve()
{
    CEnvelope& e = m_env;
    // Merging in place is possible because entry r reads entries 2r and 2r+1, and neither has been
    // overwritten yet.
    const std::size_t half = e.m_runMin.size() / 2;
    for (std::size_t r = 0; r < half; ++r) {
        e.m_runMin[r] = std::min(e.m_runMin[2 * r], e.m_runMin[2 * r + 1]);
        e.m_runMax[r] = std::max(e.m_runMax[2 * r], e.m_runMax[2 * r + 1]);
    }
    e.m_runMin.resize(half);
    e.m_runMax.resize(half);
    e.m_nSpan *= 2;
}

CEnvelope CEnvelopeBuilder::Finish()
{
    CEnvelope& e = m_env;
    // A partly filled run is kept as a whole run, so the last samples still show in Columns.
    if (!e.Exact() && m_nInRun > 0) {
        e.m_runMin.push_back(m_fRunMin);
        e.m_runMax.push_back(m_fRunMax);
        m_nInRun = 0;
    }
    e.MakeBlocks();
    // The envelope is moved out, leaving the builder's copy moved-from.
    return std::move(m_env);
}

}  // namespace quavel
