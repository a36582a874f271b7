// The measures of a level change: what was written against the same sound unquantised at the
// same gain (the filtered conversion's own s16 output, undithered, scaled to the gain the level
// gave and put through the same limiter). The difference is the noise the quantiser and its
// dither added; what the limiter took is counted apart (CLevelReport). Shared by the tests and
// `make bench`.
#pragma once

#include "output/MemorySink.h"
#include "filtered/Limiter.h"
#include "filtered/Loudness.h"
#include "support/BlockCollect.h"
#include "filtered/Pipeline.h"
#include "support/Files.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace quavel::test {

struct CLevelFigures {
    double dSnr = 0;      // dB, over the whole sound
    double dSnrBand = 0;  // dB, both signal and noise through a 300-3400 Hz band-pass
    double dSegSnr = 0;   // dB, the mean of 20 ms frames' SNR (each held to -10..60 dB) over the
                          // frames whose reference is within 50 dB of the sound's loudest frame
    double dLufs = 0;     // the loudness of what was written
};

// One conversion in memory: the bytes, and the level report.
struct CLevelRun {
    bool bWritten = false;
    Bytes bytes;
    CLevelReport level;
};

inline CLevelRun RunLevel(const std::string& path, const CFilteredOptions& options)
{
    CLevelRun run;
    CMemorySink sink;
    run.bWritten = ConvertFiltered(path, options, sink, {}, nullptr, &run.level) == EExportResult::Written;
    run.bytes = sink.Bytes();
    return run;
}

// The reference: the same sound at 16 bits, no dither, no limiter, no level change.
inline CLevelRun RunReference(const std::string& path, CFilteredOptions options)
{
    options.eFormat = ESampleFormat::S16;
    options.eDither = EDither::None;
    options.eLevel = ELevel::Peak;
    return RunLevel(path, options);
}

// The reference's samples at the gain of a run in u8, in its steps.
inline std::vector<double> ReferenceAtGain(const CLevelRun& reference, double gainDb)
{
    const double scale = 128.0 * std::pow(10.0, gainDb / 20) / (32768.0 * std::pow(10.0, reference.level.dGainDb / 20));
    std::vector<double> r;
    for (std::size_t i = 0; i + 1 < reference.bytes.size(); i += 2)
        r.push_back(static_cast<std::int16_t>(reference.bytes[i] | (reference.bytes[i + 1] << 8)) * scale);
    return r;
}

// The reference through the limiter that options give, as the conversion limits its signal
// before quantising it.
inline std::vector<double> Limited(const std::vector<double>& reference, const CFilteredOptions& options)
{
    CLimiterStage limiter(LimiterFor(options));
    CCollect<float> out;
    const std::vector<float> in(reference.begin(), reference.end());
    limiter.Flow(in.data(), in.size(), out);
    limiter.Drain(out);
    return {out.got.begin(), out.got.end()};
}

// A second-order section of the RBJ cookbook: a Butterworth high- or low-pass at f.
inline void Pass(std::vector<double>& x, double rate, double f, bool high)
{
    const double w = 2 * std::numbers::pi * f / rate, c = std::cos(w), al = std::sin(w) / std::sqrt(2.0);
    const double a0 = 1 + al;
    const double b0 = (high ? (1 + c) : (1 - c)) / 2 / a0, b1 = (high ? -(1 + c) : (1 - c)) / a0, b2 = b0;
    const double a1 = -2 * c / a0, a2 = (1 - al) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& v : x) {
        const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = v, y2 = y1, y1 = y, v = y;
    }
}

inline double Power(const std::vector<double>& x, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    double s = 0;
    for (std::size_t i = from; i < std::min(to, x.size()); ++i)
        s += x[i] * x[i];
    return s;
}

inline CLevelFigures MeasureLevel(const std::vector<double>& out, const std::vector<double>& ref, double rate)
{
    CLevelFigures f;
    const std::size_t n = std::min(out.size(), ref.size());
    std::vector<double> e(n), r(ref.begin(), ref.begin() + static_cast<std::ptrdiff_t>(n));
    for (std::size_t i = 0; i < n; ++i)
        e[i] = out[i] - r[i];
    f.dSnr = 10 * std::log10(Power(r) / std::max(Power(e), 1e-30));
    std::vector<double> rb = r, eb = e;
    for (std::vector<double>* v : {&rb, &eb})
        for (int k = 0; k < 2; ++k) {
            Pass(*v, rate, 300, true);
            Pass(*v, rate, 3400, false);
        }
    f.dSnrBand = 10 * std::log10(Power(rb) / std::max(Power(eb), 1e-30));
    const auto frame = static_cast<std::size_t>(rate / 50);
    double loudest = 0;
    for (std::size_t at = 0; at + frame <= n; at += frame)
        loudest = std::max(loudest, Power(r, at, at + frame));
    double sum = 0;
    std::size_t frames = 0;
    for (std::size_t at = 0; at + frame <= n; at += frame) {
        const double p = Power(r, at, at + frame);
        if (p <= 0 || p < loudest * 1e-5)
            continue;
        sum += std::clamp(10 * std::log10(p / std::max(Power(e, at, at + frame), 1e-30)), -10.0, 60.0);
        ++frames;
    }
    f.dSegSnr = frames ? sum / static_cast<double>(frames) : 0;
    CLoudnessMeter meter(static_cast<std::int32_t>(rate));
    std::vector<float> scaled(out.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        scaled[i] = static_cast<float>(out[i] / 128.0);
    meter.Add(scaled.data(), scaled.size());
    f.dLufs = meter.Integrated();
    return f;
}

}  // namespace quavel::test
