#include "output/Envelope.h"

#include "output/Codec.h"
#include "wave/WaveFile.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quavel {

std::vector<float> DecodeSamples(const std::uint8_t* bytes, std::size_t count, ESampleFormat format)
{
    std::vector<float> out;
    switch (format) {
    case ESampleFormat::U8:
        out.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            out.push_back(static_cast<float>(static_cast<int>(bytes[i]) - 128) / 128.0f);
        break;
    case ESampleFormat::S8:
        out.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            out.push_back(static_cast<float>(static_cast<std::int8_t>(bytes[i])) / 128.0f);
        break;
    case ESampleFormat::S16:
        out.reserve(count / 2);
        for (std::size_t i = 0; i + 1 < count; i += 2) {
            const auto s = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
            out.push_back(static_cast<float>(s) / 32768.0f);
        }
        break;
    case ESampleFormat::Ulaw:
    case ESampleFormat::Ima4: {
        std::vector<std::int16_t> decoded;
        CSampleDecoder(format, std::numeric_limits<std::uint64_t>::max()).Decode(bytes, count, decoded);
        out.reserve(decoded.size());
        for (std::int16_t s : decoded)
            out.push_back(static_cast<float>(s) / 32768.0f);
        break;
    }
    }
    return out;
}

bool ReadWaveChannel(CWaveFile& wf, int channel,
                     const std::function<bool(const float* samples, std::size_t count)>& block)
{
    const int bits = wf.m_nBitsPerSample;
    if (wf.m_nChannels < 1 || channel < 0 || channel >= wf.m_nChannels ||
        (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return false;
    const std::size_t width = static_cast<std::size_t>(bits / 8);
    const std::size_t frameBytes = width * static_cast<std::size_t>(wf.m_nChannels);
    const std::uint64_t frames = wf.m_dwSize / frameBytes;
    const double scale = std::ldexp(1.0, -(bits - 1));

    constexpr std::size_t kFrames = 16384;
    std::vector<std::uint8_t> raw(kFrames * frameBytes);
    std::vector<float> samples(kFrames);
    for (std::uint64_t done = 0; done < frames;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kFrames, frames - done));
        if (wf.ReadRange(done * frameBytes, raw.data(), n * frameBytes) != n * frameBytes)
            return false;
        for (std::size_t f = 0; f < n; ++f) {
            const std::uint8_t* p = raw.data() + f * frameBytes + static_cast<std::size_t>(channel) * width;
            if (bits == 8) {
                samples[f] = static_cast<float>(static_cast<int>(p[0]) - 128) / 128.0f;
                continue;
            }
            // Little-endian, sign taken from the top byte.
            std::uint32_t u = 0;
            for (std::size_t b = 0; b < width; ++b)
                u |= static_cast<std::uint32_t>(p[b]) << (8 * b);
            std::int64_t v = u;
            if (p[width - 1] & 0x80)
                v -= std::int64_t{1} << (8 * width);
            samples[f] = static_cast<float>(static_cast<double>(v) * scale);
        }
        if (!block(samples.data(), n))
            return false;
        done += n;
    }
    return true;
}

CEnvelope::CEnvelope(std::vector<float> samples) : m_samples(std::move(samples))
{
    const std::size_t blocks = m_samples.size() / kBlock;
    m_blockMin.resize(blocks);
    m_blockMax.resize(blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        const auto [lo, hi] = std::minmax_element(m_samples.begin() + static_cast<std::ptrdiff_t>(b * kBlock),
                                                  m_samples.begin() + static_cast<std::ptrdiff_t>((b + 1) * kBlock));
        m_blockMin[b] = *lo;
        m_blockMax[b] = *hi;
    }
}

CEnvelopeColumn CEnvelope::Span(std::size_t begin, std::size_t end) const
{
    CEnvelopeColumn col;
    if (begin >= end)
        return col;
    col.bEmpty = false;
    col.fMin = std::numeric_limits<float>::infinity();
    col.fMax = -std::numeric_limits<float>::infinity();
    auto raw = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            col.fMin = std::min(col.fMin, m_samples[i]);
            col.fMax = std::max(col.fMax, m_samples[i]);
        }
    };
    // Whole blocks from their kept min/max, the ragged ends sample by sample.
    const std::size_t firstBlock = (begin + kBlock - 1) / kBlock;
    const std::size_t lastBlock = end / kBlock;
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
    if (!(perColumn > 0.0) || !std::isfinite(first))
        return out;
    const auto size = static_cast<double>(m_samples.size());
    for (std::size_t c = 0; c < columns; ++c) {
        const double start = std::floor(first + static_cast<double>(c) * perColumn);
        double end = std::floor(first + static_cast<double>(c + 1) * perColumn);
        end = std::max(end, start + 1.0);
        if (end <= 0.0 || start >= size)
            continue;
        out[c] = Span(static_cast<std::size_t>(std::max(start, 0.0)), static_cast<std::size_t>(std::min(end, size)));
    }
    return out;
}

}  // namespace quavel
