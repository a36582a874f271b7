// How the waveform view draws, apart from the widget that keeps its state: a band's samples as an
// audio editor shows them, the time ruler, and the times and values the read-out names.
#pragma once

#include "output/Envelope.h"
#include "output/SampleFormat.h"

#include <QRect>
#include <QRgb>
#include <QString>

#include <cstdint>

class QPainter;
class QPalette;

namespace quavel::ui {

// A band as it is painted: its rectangle and time axis in device pixels, so that a screen at 2x
// gets twice the columns instead of each column drawn twice as wide.
struct CBandAxis {
    QRect rect;
    double dStart = 0.0;      // seconds at the rectangle's left edge
    double dPerColumn = 0.0;  // seconds a device column
};

// A sound in a band: its shape, its rate, and where its first sample lies on the axis.
struct CBandSound {
    const CEnvelope* pEnvelope = nullptr;
    std::int32_t nRate = 0;
    double dOffset = 0.0;  // seconds
    QRgb colour = 0;
    bool bStairs = false;  // what a board plays: each sample held until the next
};

// The sound, whatever the zoom: per column its min/max, joined to the last column's (lighter) so
// that a steep stretch stays one outline; where a sample spans several columns, the samples themselves,
// as steps with risers (bStairs) or as points joined by a line.
void DrawSound(QPainter& p, const CBandAxis& axis, const CBandSound& sound);

// The colour of those joins: the band's, half-way to white. A join is the step from one column's
// last sample to the next one's first, no sample of its own; a column's own colour stays its
// min/max.
QRgb JoinColour(QRgb colour);

// The ruler along strip (logical pixels): ticks 1, 2 or 5 times a power of ten apart, labelled in
// ms, s or m:ss as the span and duration suit.
void DrawRuler(QPainter& p, const QRect& strip, double start, double perPixel, double duration,
               const QPalette& palette);

// The step between labelled ticks: the smallest of 1, 2, 5 times a power of ten that is at least
// minimum seconds.
double TickStep(double minimum);
// The step between the ruler's labels at perPixel seconds a pixel.
double RulerStep(double perPixel);

// t as the ruler writes it: in the unit that suits a step between labels and the duration, with
// as many decimals as precision needs (0: as step needs).
QString FormatTime(double t, double step, double duration, double precision = 0.0);

// A sample value (-1 to 1, as decoded) as it is stored in format: the byte of an 8-bit format, the
// 16-bit value of the others.
QString FormatOutputValue(float value, ESampleFormat format);

}  // namespace quavel::ui
