// Tones to convert and the measures taken of what comes out: a sine fitted at its known
// frequency gives its amplitude, the DC and what is left over (noise and distortion).
#pragma once

#include "output/MemorySink.h"
#include "filtered/Pipeline.h"
#include "support/WavBuilder.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace quavel::test {

// A 16-bit stereo tone at 44100 Hz: seconds of sine at dbfs on the channels whose gain is
// not 0, with 10 ms raised-cosine ends, between silence before and after.
struct CTone {
    double dFreq = 1000;
    double dDbfs = -6;
    double dSeconds = 1;
    double dSilenceBefore = 0;
    double dSilenceAfter = 0;
    double dLeft = 1, dRight = 1;
};

inline Bytes ToneWav(const CTone& t, std::uint32_t rate = 44100)
{
    const auto lead = static_cast<std::size_t>(t.dSilenceBefore * rate);
    const auto body = static_cast<std::size_t>(t.dSeconds * rate);
    const auto tail = static_cast<std::size_t>(t.dSilenceAfter * rate);
    const auto ramp = static_cast<std::size_t>(0.01 * rate);
    const double amp = 32767.0 * std::pow(10.0, t.dDbfs / 20);
    std::vector<std::int16_t> s(2 * (lead + body + tail), 0);
    for (std::size_t i = 0; i < body; ++i) {
        const std::size_t edge = std::min(i, body - 1 - i);
        const double env = edge < ramp ? 0.5 - 0.5 * std::cos(std::numbers::pi * double(edge) / double(ramp)) : 1.0;
        const double v = amp * env * std::sin(2 * std::numbers::pi * t.dFreq * double(i) / rate);
        s[2 * (lead + i)] = static_cast<std::int16_t>(std::lround(v * t.dLeft));
        s[2 * (lead + i) + 1] = static_cast<std::int16_t>(std::lround(v * t.dRight));
    }
    return StereoWav(rate, s);
}

// The samples of the bytes as signed steps of their format.
inline std::vector<double> Steps(const Bytes& b, ESampleFormat format)
{
    std::vector<double> v;
    if (format == ESampleFormat::S16) {
        for (std::int16_t s : SamplesOf16(b))
            v.push_back(s);
    } else {
        for (std::uint8_t x : b)
            v.push_back(format == ESampleFormat::U8 ? x - 128.0 : static_cast<std::int8_t>(x));
    }
    return v;
}

struct CFit {
    double dAmplitude = 0;  // of the sine, in steps
    double dDc = 0;
    double dResidual = 0;   // mean square of what the sine and DC leave
    double SnrDb() const { return 10 * std::log10(dAmplitude * dAmplitude / 2 / dResidual); }
};

// Least squares of a + b sin + c cos at freq over x[from, to).
inline CFit FitSine(const std::vector<double>& x, double rate, double freq, std::size_t from, std::size_t to)
{
    double m[3][3] = {}, r[3] = {};
    for (std::size_t i = from; i < to; ++i) {
        const double w = 2 * std::numbers::pi * freq * double(i) / rate;
        const double f[3] = {1, std::sin(w), std::cos(w)};
        for (int a = 0; a < 3; ++a) {
            r[a] += f[a] * x[i];
            for (int b = 0; b < 3; ++b)
                m[a][b] += f[a] * f[b];
        }
    }
    // Gaussian elimination of the 3x3 normal equations.
    for (int p = 0; p < 3; ++p)
        for (int q = p + 1; q < 3; ++q) {
            const double k = m[q][p] / m[p][p];
            for (int c = 0; c < 3; ++c)
                m[q][c] -= k * m[p][c];
            r[q] -= k * r[p];
        }
    double c[3];
    for (int p = 2; p >= 0; --p) {
        double v = r[p];
        for (int q = p + 1; q < 3; ++q)
            v -= m[p][q] * c[q];
        c[p] = v / m[p][p];
    }
    CFit fit;
    fit.dDc = c[0];
    fit.dAmplitude = std::hypot(c[1], c[2]);
    for (std::size_t i = from; i < to; ++i) {
        const double w = 2 * std::numbers::pi * freq * double(i) / rate;
        const double e = x[i] - c[0] - c[1] * std::sin(w) - c[2] * std::cos(w);
        fit.dResidual += e * e;
    }
    fit.dResidual /= double(to - from);
    return fit;
}

// The conversion of bytes in memory; the result and the bytes written.
struct CConverted {
    EExportResult eResult;
    Bytes bytes;
};

inline CConverted Convert(const Bytes& file, const CFilteredOptions& options)
{
    CMemorySink sink;
    const EExportResult r = ConvertFiltered(file.data(), file.size(), options, sink);
    return {r, sink.Bytes()};
}

}  // namespace quavel::test
