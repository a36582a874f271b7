/*
 * Paints the waveform view's parts onto a QPainter without holding any state of their own: each
 * band's sound, the time ruler, and the texts the read-out shows. DrawSound turns the band's time
 * axis into sample positions. When the envelope keeps every sample and each one spans at least two
 * device columns, it draws the samples themselves; otherwise it draws one min/max line per column.
 * DrawRuler picks a 1-2-5 label step through RulerStep and TickStep and writes each label with
 * FormatTime.
 */
#include "ui/WaveformPaint.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quavel::ui {
namespace {

// Below this many samples a column, each sample is drawn as itself.
constexpr double kSampleZoom = 0.5;
// Points drawn on the source's line once samples lie this many device pixels apart.
constexpr double kDotSpacing = 6.0;
// Ruler labels at least this many logical pixels apart.
constexpr int kLabelSpacing = 80;

int Level(float v, int mid, double half)
{
    // A float source can hold values past full scale, or NaN: drawn at the band's edge or middle.
    const double clamped = v >= -1.0f ? std::min(static_cast<double>(v), 1.0) : (v < -1.0f ? -1.0 : 0.0);
    // Screen y grows downward, so positive values land above mid; e.g. mid 100, half 48, v 0.5
    // gives 100 - 24 = 76.
    return mid - static_cast<int>(std::lround(clamped * half));
}

// A device x for sample position pos, kept near the band so that deep zoom cannot overflow an int.
int ColumnOf(double pos, double first, double perColumn, const QRect& rect)
{
    const double x = rect.left() + (pos - first) / perColumn;
    // Positions are clamped to 4 pixels beyond either edge, so lines that leave the band still
    // slope the right way.
    return static_cast<int>(std::lround(std::clamp(x, rect.left() - 4.0, rect.right() + 4.0)));
}

void DrawOutline(QPainter& p, const QRect& rect, const CEnvelope& env, double first, double perColumn)
{
    const int mid = rect.top() + rect.height() / 2;
    // Two pixels are left free at the top and bottom of the band; half is at least 1 even for a
    // band only a few pixels high.
    const double half = std::max(1, rect.height() / 2 - 2);
    // One entry is asked for per device column, starting at sample position first, with perColumn
    // samples each.
    const auto columns = env.Columns(first, perColumn, static_cast<std::size_t>(rect.width()));
    const QColor ink = p.pen().color();
    const QColor join = QColor::fromRgb(JoinColour(ink.rgb()));
    bool joined = false;
    int prevTop = 0, prevBottom = 0;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        // An empty column breaks the outline, so the next column is not joined back across the
        // gap.
        if (columns[c].bEmpty) {
            joined = false;
            continue;
        }
        const int top = Level(columns[c].fMax, mid, half);
        const int bottom = Level(columns[c].fMin, mid, half);
        const int x = rect.left() + static_cast<int>(c);
        // A column entirely above or below the last reaches over to it: one unbroken outline.
        if (joined && (bottom + 1 < prevTop || top - 1 > prevBottom)) {
            p.setPen(join);
            if (bottom + 1 < prevTop)
                p.drawLine(x, bottom + 1, x, prevTop - 1);
            else
                p.drawLine(x, prevBottom + 1, x, top - 1);
            // The pen goes back to the band's colour before the column's own min/max line is
            // drawn.
            p.setPen(ink);
        }
        p.drawLine(x, top, x, bottom);
        prevTop = top;
        prevBottom = bottom;
        joined = true;
    }
}

void DrawSamples(QPainter& p, const QRect& rect, const CEnvelope& env, double first, double perColumn,
                 bool bStairs)
{
    const int mid = rect.top() + rect.height() / 2;
    const double half = std::max(1, rect.height() / 2 - 2);
    const std::vector<float>& s = env.Samples();
    // The range starts one sample before the left edge and ends two past the right edge, so
    // segments entering and leaving the band are drawn too.
    const double from = std::max(0.0, std::floor(first) - 1.0);
    const double to = std::min(static_cast<double>(s.size()), std::ceil(first + perColumn * rect.width()) + 2.0);
    // Points are drawn once samples lie 6 or more device pixels apart, that is, perColumn at most
    // 1/6.
    const bool dots = 1.0 / perColumn >= kDotSpacing;
    // The point size grows with spacing, and the radius is capped at 2: at 1/32 samples a column,
    // 32/8 = 4 gives r 2 and a 5x5 square; at 1/10, 1.25 rounds to 1, giving 3x3.
    const int dot = std::max(1, static_cast<int>(std::lround(1.0 / perColumn / 8.0)));
    const int r = std::min(dot, 2);
    for (auto i = static_cast<std::size_t>(from); static_cast<double>(i) < to; ++i) {
        const int y = Level(s[i], mid, half);
        const int x0 = ColumnOf(static_cast<double>(i), first, perColumn, rect);
        const int x1 = ColumnOf(static_cast<double>(i + 1), first, perColumn, rect);
        // The last sample has no successor, so it gets a level only, with no riser or slope.
        const bool next = i + 1 < s.size();
        const int yNext = next ? Level(s[i + 1], mid, half) : y;
        if (bStairs) {
            p.drawLine(x0, y, x1, y);
            if (next)
                p.drawLine(x1, y, x1, yNext);
            continue;
        }
        if (next)
            p.drawLine(x0, y, x1, yNext);
        if (dots)
            p.fillRect(x0 - r, y - r, 2 * r + 1, 2 * r + 1, p.pen().color());
    }
}

int Decimals(double step)
{
    // Gives the decimals needed to show step: 0.05 gives ceil(1.30) = 2, and 2 gives 0. The 1e-9
    // keeps an exact power such as 0.1 at 1 instead of 2. The result is clamped to 0..6.
    return std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 6);
}

}  // namespace

QRgb JoinColour(QRgb colour)
{
    // Each channel goes half-way to 255; e.g. a channel of 0 becomes 127.
    return qRgb((qRed(colour) + 255) / 2, (qGreen(colour) + 255) / 2, (qBlue(colour) + 255) / 2);
}

void DrawSound(QPainter& p, const CBandAxis& axis, const CBandSound& sound)
{
    const CEnvelope* env = sound.pEnvelope;
    // Nothing is drawn without an envelope, a positive rate, samples, a positive scale or a band
    // width.
    if (!env || sound.nRate <= 0 || env->Size() == 0 || axis.dPerColumn <= 0.0 || axis.rect.width() <= 0)
        return;
    // Turns the axis into sample positions: start 1.0 s, offset 0.25 s and rate 8000 give first
    // sample 6000.
    const double first = (axis.dStart - sound.dOffset) * sound.nRate;
    const double perColumn = axis.dPerColumn * sound.nRate;
    p.setPen(QColor::fromRgb(sound.colour));
    // At 0.5 samples a column or fewer, each sample covers at least two device columns.
    if (env->Exact() && perColumn <= kSampleZoom)
        DrawSamples(p, axis.rect, *env, first, perColumn, sound.bStairs);
    else
        DrawOutline(p, axis.rect, *env, first, perColumn);
}

double RulerStep(double perPixel)
{
    // Example: 0.001 s a pixel makes 80 px span 0.08 s, and TickStep rounds that up to 0.1.
    return TickStep(kLabelSpacing * perPixel);
}

double TickStep(double minimum)
{
    // Zero, negative, NaN and infinite inputs all give 1 second.
    if (!(minimum > 0.0) || !std::isfinite(minimum))
        return 1.0;
    const double power = std::pow(10.0, std::floor(std::log10(minimum)));
    for (const double m : {1.0, 2.0, 5.0})
        if (m * power >= minimum * (1 - 1e-9))
            return m * power;
    return 10.0 * power;
}

QString FormatTime(double t, double step, double duration, double precision)
{
    if (!(precision > 0.0))
        precision = step;
    // A sound of a minute or more is labelled m:ss, whatever the step.
    if (duration >= 60.0) {
        const double whole = std::floor(t / 60.0);
        const double seconds = t - whole * 60.0;
        const int decimals = precision < 1.0 ? Decimals(precision) : 0;
        // Seconds are zero-padded to two digits plus the point and decimals: t 65.5 with precision
        // 0.1 gives "1:05.5".
        const int width = decimals > 0 ? decimals + 3 : 2;
        return QStringLiteral("%1:%2").arg(static_cast<long long>(whole)).arg(seconds, width, 'f', decimals, QLatin1Char('0'));
    }
    // Steps under 0.1 s are written in ms, with decimals taken from the precision in ms: a
    // precision of 0.05 s is 50 ms and needs 0 decimals.
    if (step < 0.1)
        return QStringLiteral("%1 ms").arg(t * 1000.0, 0, 'f', Decimals(precision * 1000.0));
    return QStringLiteral("%1 s").arg(t, 0, 'f', Decimals(precision));
}

void DrawRuler(QPainter& p, const QRect& strip, double start, double perPixel, double duration,
               const QPalette& palette)
{
    p.fillRect(strip, palette.color(QPalette::Window));
    p.setPen(palette.color(QPalette::Mid));
    p.drawLine(strip.left(), strip.bottom(), strip.right(), strip.bottom());
    if (!(perPixel > 0.0))
        return;
    const double step = RulerStep(perPixel);
    // The mantissa is step divided by its power of ten, so 1, 2 or 5; the 1e-9 keeps an exact
    // power from dropping a decade.
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    // A step of 2 is split into quarters, and the others into fifths: step 0.2 gives minor ticks
    // every 0.05, and 0.5 every 0.1.
    const double minor = step / (std::lround(mantissa) == 2 ? 4.0 : 5.0);
    // Ticks stop at the sound's end or the strip's right edge, whichever comes first.
    const double end = std::min(duration, start + perPixel * strip.width());
    const QFontMetrics fm(p.font());
    // Ticks are computed as k × minor from an integer k, so rounding error does not build up
    // across the strip.
    for (double k = std::ceil(start / minor - 1e-9); k * minor <= end + 1e-12; k += 1.0) {
        const double t = k * minor;
        const int x = strip.left() + static_cast<int>(std::lround((t - start) / perPixel));
        // A tick is major when it lies within half a minor step of a multiple of step.
        const bool major = std::abs(std::remainder(t, step)) < minor / 2;
        p.setPen(palette.color(major ? QPalette::Text : QPalette::Mid));
        p.drawLine(x, strip.bottom() - (major ? 5 : 2), x, strip.bottom());
        if (major)
            p.drawText(x + 3, strip.bottom() - 3 - fm.descent(), FormatTime(t, step, duration));
    }
}

QString FormatOutputValue(float value, ESampleFormat format)
{
    // Out-of-range and float values past full scale are read as full scale.
    const double v = std::clamp(static_cast<double>(value), -1.0, 1.0);
    // The value as quantised: an unsigned byte (u8, silence 0x80) in hex, else the signed steps;
    // ulaw and ima4 are quantised as the 16-bit samples they code.
    const CSampleFormatInfo& quantised = FormatInfo(FormatInfo(format).eQuantisedAs);
    const long steps = quantised.nFullScaleSteps;
    if (quantised.nSilence == 0x80) {
        // The signed step is offset by steps and clamped to the byte range: with steps 128, v 1
        // gives 256, which is clamped to 255 (0xFF), and v 0 gives 0x80.
        const long byte = std::clamp(std::lround(v * static_cast<double>(steps)) + steps, 0L, 2 * steps - 1);
        return QStringLiteral("0x") + QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    }
    // Positive full scale is clamped to one step below: with steps 32768, v 1 gives 32767.
    return QString::number(std::clamp(std::lround(v * static_cast<double>(steps)), -steps, steps - 1));
}

}  // namespace quavel::ui
