/*
 * Shows a source sound and its output on one scrollable, zoomable time axis. The view state is
 * m_dStart (seconds at the left edge) and m_dPerPixel (seconds a logical column). Every change
 * goes through Clamp, which bounds both and then calls SyncScrollBar to bring the scrollbar into
 * line. Painting draws the two bands into an image at device resolution, then lays the ruler,
 * labels, cursor, playhead and focus frame over it in logical pixels. Wheel, mouse and key events
 * only call ZoomBy, ScrollTo or ZoomToFit, which clamp and repaint.
 */
#include "ui/WaveformView.h"

#include "res/Strings.h"
#include "ui/WaveformPaint.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace quavel::ui {
namespace {

// Deepest zoom: a sample of the fastest rate spread over this many columns.
constexpr double kMaxColumnsPerSample = 64.0;
// Each wheel notch or +/- press multiplies seconds a pixel by this: below 1 zooms in, and its
// inverse zooms out.
constexpr double kWheelStep = 0.8;
// The arrows scroll by this part of the width.
constexpr int kArrowParts = 8;
// The scrollbar counts in ints: past this many steps each stands for several columns.
constexpr double kScrollSteps = 1e8;

QRect DeviceRect(const QRect& r, double dpr)
{
    auto at = [dpr](int v) { return static_cast<int>(std::lround(v * dpr)); };
    // The right and bottom edges are scaled as exclusive edges, so adjacent rects meet without
    // gaps: left 0 and right 99 at 1.5 give device columns 0..149.
    return QRect(QPoint(at(r.left()), at(r.top())), QPoint(at(r.right() + 1) - 1, at(r.bottom() + 1) - 1));
}

double Seconds(std::uint64_t samples, std::int32_t rate)
{
    // A rate of zero or less gives 0 seconds instead of dividing by zero.
    return rate > 0 ? static_cast<double>(samples) / rate : 0.0;
}

// text on a plate of the window's colour, after a swatch of colour where there is one.
void DrawPlate(QPainter& p, const QRect& area, const QString& text, Qt::Alignment align, QRgb swatch = 0)
{
    const QFontMetrics fm(p.font());
    // A swatch of 0 means no swatch; otherwise the square is a little shorter than the font's
    // ascent.
    const int box = swatch ? fm.ascent() - 2 : 0;
    // Three pixels of padding on each side, plus the swatch and a 4-pixel gap when there is one.
    const int w = fm.horizontalAdvance(text) + (box ? box + 4 : 0) + 6;
    const int h = fm.height() + 2;
    const int left = align & Qt::AlignRight ? area.right() - w : align & Qt::AlignHCenter ? area.center().x() - w / 2
                                                                                             : area.left();
    const int top = align & Qt::AlignVCenter ? area.center().y() - h / 2 : area.top();
    const QRect plate(left, top, w, h);
    // The plate takes the painter's background, which PaintLabels sets to the window colour before
    // calling this.
    p.fillRect(plate, p.background());
    int x = plate.left() + 3;
    if (box) {
        p.fillRect(x, plate.top() + (h - box) / 2, box, box, QColor::fromRgb(swatch));
        x += box + 4;
    }
    p.drawText(QRect(x, plate.top(), plate.right() - x, h), Qt::AlignLeft | Qt::AlignVCenter, text);
}

}  // namespace

CWaveformView::CWaveformView(QWidget* parent) : QWidget(parent)
{
    setAccessibleName(QString::fromUtf8(text::kWaveformName));
    setToolTip(QString::fromUtf8(text::kWaveKeys));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setMinimumSize(240, 180);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pScroll = new QScrollBar(Qt::Horizontal, this);
    m_pScroll->setAccessibleName(QString::fromUtf8(text::kWavePosition));
    // The keys belong to the view: the bar is for the mouse.
    m_pScroll->setFocusPolicy(Qt::NoFocus);
    connect(m_pScroll, &QScrollBar::valueChanged, this, [this](int value) {
        // m_bSyncing skips the values SyncScrollBar sets itself, so the view is not scrolled back
        // onto its own rounding.
        if (m_bSyncing || m_dPerPixel <= 0.0)
            return;
        // This must match the unit SyncScrollBar uses: each scrollbar step stands for unit columns
        // once the sound exceeds 1e8 columns.
        const double unit = std::max(1.0, Duration() / m_dPerPixel / kScrollSteps);
        ScrollTo(value * unit * m_dPerPixel);
    });
    // With no result, m_dPerPixel is 0, so the bar starts with an empty range.
    SyncScrollBar();
}

void CWaveformView::SetResult(std::shared_ptr<const CWaveformResult> result)
{
    const double before = Duration();
    m_pResult = std::move(result);
    m_bBusy = false;
    // A zoom made for another length would be meaningless, so the view is refitted. An unchanged
    // length keeps the zoom, and Clamp re-bounds it for the new rates.
    if (Duration() != before || m_dPerPixel <= 0.0)
        Fit();
    Clamp();
    update();
}

void CWaveformView::SetBusy(bool bBusy)
{
    m_bBusy = bBusy;
    update();
}

void CWaveformView::Clear()
{
    m_pResult.reset();
    m_bBusy = false;
    // With no result, Clamp sets start and scale to 0 and empties the scrollbar.
    Clamp();
    update();
}

// A zoomed view turns the page when the playhead leaves it, as an audio editor's does.
void CWaveformView::SetPlayhead(double seconds)
{
    m_dPlayhead = seconds;
    const double span = m_dPerPixel * width();
    // The view turns only when zoomed in (the span is shorter than the sound), and then puts the
    // playhead at the left edge; near the end, Clamp pulls the start back to the last page.
    if (seconds >= 0.0 && span > 0.0 && span < Duration() && (seconds < m_dStart || seconds >= m_dStart + span))
        ScrollTo(seconds);
    update();
}

double CWaveformView::OutputOffset() const
{
    return m_pResult ? Seconds(m_pResult->nOutputOffset, m_pResult->nOutputRate) : 0.0;
}

double CWaveformView::Duration() const
{
    if (!m_pResult)
        return 0.0;
    // The axis covers whichever ends later: the source, or the output placed at its offset.
    return std::max(Seconds(m_pResult->source.Size(), m_pResult->nSourceRate),
                    OutputOffset() + Seconds(m_pResult->output.Size(), m_pResult->nOutputRate));
}

void CWaveformView::Fit()
{
    m_dStart = 0.0;
    // The width is taken as at least 1, so a widget not yet laid out does not divide by zero.
    m_dPerPixel = Duration() / std::max(1, width());
    SyncScrollBar();
}

void CWaveformView::ZoomToFit()
{
    Fit();
    update();
}

void CWaveformView::Clamp()
{
    // whole is the scale at which the entire sound fits the width, which is also the furthest zoom
    // out.
    const double whole = Duration() / std::max(1, width());
    int fastest = 1;
    if (m_pResult)
        fastest = std::max({1, m_pResult->nSourceRate, m_pResult->nOutputRate});
    // Example: at 48000 Hz, deepest is 1/(48000 × 64) s a pixel, about 3.3e-7.
    const double deepest = 1.0 / (fastest * kMaxColumnsPerSample);
    if (whole <= 0.0) {
        m_dStart = 0.0;
        m_dPerPixel = 0.0;
    } else {
        // The lower bound takes min(deepest, whole), so a sound short enough to fit deeper than
        // deepest does not get a lower bound above the upper.
        m_dPerPixel = std::clamp(m_dPerPixel, std::min(deepest, whole), whole);
        // The start is held so that the right edge never passes the sound's end.
        m_dStart = std::clamp(m_dStart, 0.0, std::max(0.0, Duration() - m_dPerPixel * width()));
    }
    SyncScrollBar();
}

void CWaveformView::ScrollTo(double start)
{
    m_dStart = start;
    Clamp();
    update();
}

void CWaveformView::SyncScrollBar()
{
    m_bSyncing = true;
    if (m_dPerPixel <= 0.0) {
        m_pScroll->setRange(0, 0);
    } else {
        // The whole sound's length in logical columns at the current scale.
        const double columns = Duration() / m_dPerPixel;
        // Example: 2e8 columns give a unit of 2, so each scrollbar step is two columns and the
        // range stays within an int.
        const double unit = std::max(1.0, columns / kScrollSteps);
        m_pScroll->setRange(0, static_cast<int>(std::lround(std::max(0.0, columns - width()) / unit)));
        m_pScroll->setPageStep(std::max(1, static_cast<int>(std::lround(width() / unit))));
        m_pScroll->setSingleStep(std::max(1, static_cast<int>(std::lround(width() / (kArrowParts * unit)))));
        m_pScroll->setValue(static_cast<int>(std::lround(m_dStart / m_dPerPixel / unit)));
    }
    m_bSyncing = false;
}

void CWaveformView::ZoomBy(double factor, int x)
{
    if (m_dPerPixel <= 0.0)
        return;
    // at is the instant under x before the zoom.
    const double at = m_dStart + x * m_dPerPixel;
    m_dPerPixel *= factor;
    // The scale is clamped before the new start is derived from it; otherwise an out-of-range
    // scale would place the instant wrongly. The second Clamp keeps the start in range.
    Clamp();
    m_dStart = at - x * m_dPerPixel;
    Clamp();
    update();
}

int CWaveformView::RulerHeight() const
{
    return fontMetrics().height() + 8;
}

int CWaveformView::MiddleHeight() const
{
    return fontMetrics().height() + 6;
}

QRect CWaveformView::SourceBand() const
{
    // The space left after the ruler, middle strip and scrollbar is split: the source takes half,
    // rounded down, and the output takes the rest.
    const int bands = height() - RulerHeight() - MiddleHeight() - m_pScroll->sizeHint().height();
    return QRect(0, RulerHeight(), width(), std::max(1, bands / 2));
}

QRect CWaveformView::MiddleStrip() const
{
    return QRect(0, SourceBand().bottom() + 1, width(), MiddleHeight());
}

QRect CWaveformView::OutputBand() const
{
    const int top = MiddleStrip().bottom() + 1;
    return QRect(0, top, width(), std::max(1, height() - m_pScroll->sizeHint().height() - top));
}

QString CWaveformView::ReadoutAt(int x) const
{
    if (!m_pResult || m_dPerPixel <= 0.0)
        return {};
    const double t = m_dStart + x * m_dPerPixel;
    // In the ruler's unit, to the pixel.
    QString out = FormatTime(t, RulerStep(m_dPerPixel), Duration(), TickStep(m_dPerPixel));
    // A value where every sample is kept: the bounded shape of a long sound has none to name.
    auto value = [t](const CEnvelope& env, std::int32_t rate, double offset) -> const float* {
        // Gives the index of the sample holding t, after shifting t by the sound's offset.
        const double at = std::floor((t - offset) * rate);
        if (rate <= 0 || !env.Exact() || at < 0.0 || at >= static_cast<double>(env.Size()))
            return nullptr;
        return &env.Samples()[static_cast<std::size_t>(at)];
    };
    if (const float* s = value(m_pResult->source, m_pResult->nSourceRate, 0.0))
        out += QStringLiteral("   %1 %2").arg(QString::fromUtf8(text::kWaveSource)).arg(*s, 0, 'f', 3);
    if (const float* o = value(m_pResult->output, m_pResult->nOutputRate, OutputOffset()))
        out += QStringLiteral("   %1 %2").arg(QString::fromUtf8(text::kWaveResult),
                                              FormatOutputValue(*o, m_pResult->eOutputFormat));
    return out;
}

void CWaveformView::PaintShading(QPainter& p, const QRect& band, double dpr) const
{
    // Called only when there is a result and a positive scale.
    const CWaveformResult& r = *m_pResult;
    if (r.output.Size() == 0 || r.nOutputRate <= 0)
        return;
    const double begin = OutputOffset();
    const double end = begin + Seconds(r.output.Size(), r.nOutputRate);
    const double fade = Seconds(r.nFadeSamples, r.nOutputRate);
    auto shade = [&](double from, double to, const QColor& colour) {
        // Times are turned into device x relative to the band and clamped just outside it, so
        // far-off instants stay small numbers.
        const double x0 = std::clamp((from - m_dStart) / m_dPerPixel * dpr, -1.0, band.width() + 1.0);
        const double x1 = std::clamp((to - m_dStart) / m_dPerPixel * dpr, -1.0, band.width() + 1.0);
        if (x1 > x0)
            p.fillRect(QRectF(band.left() + x0, band.top(), x1 - x0, band.height()), colour);
    };
    const QColor cut = palette().color(QPalette::Mid);
    QColor faded = cut;
    faded.setAlpha(90);
    // Only a trimmed result shades the parts cut before and after the output, across the full
    // duration.
    if (r.bTrimmed) {
        shade(0.0, begin, cut);
        shade(end, Duration(), cut);
    }
    // The fade-in and fade-out lengths are shaded with a translucent version of the same colour.
    shade(begin, begin + fade, faded);
    shade(end - fade, end, faded);
}

void CWaveformView::PaintBands(QPainter& p, double dpr) const
{
    for (const bool source : {true, false}) {
        const QRect band = DeviceRect(source ? SourceBand() : OutputBand(), dpr);
        // Shading is painted on the source band before its centre line and sound, so it lies
        // beneath them.
        if (source && m_pResult && m_dPerPixel > 0.0)
            PaintShading(p, band, dpr);
        const int mid = band.top() + band.height() / 2;
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(band.left(), mid, band.right(), mid);
        if (!m_pResult)
            continue;
        const CWaveformResult& r = *m_pResult;
        // Dividing by dpr gives seconds a device column. The source is drawn as joined points at
        // offset 0; the output is drawn as stairs at its offset.
        DrawSound(p, CBandAxis{band, m_dStart, m_dPerPixel / dpr},
                  source ? CBandSound{&r.source, r.nSourceRate, 0.0, kSourceColour, false}
                         : CBandSound{&r.output, r.nOutputRate, OutputOffset(), kOutputColour, true});
    }
}

void CWaveformView::PaintLabels(QPainter& p) const
{
    p.setBackground(palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::Text));
    const QRect middle = MiddleStrip().adjusted(4, 0, -4, 0);
    const QString source = QString::fromUtf8(text::kWaveSource);
    DrawPlate(p, middle, source, Qt::AlignLeft | Qt::AlignVCenter, kSourceColour);
    // The second plate starts after the first's text, a swatch-sized allowance and a 20-pixel gap.
    const int next = fontMetrics().horizontalAdvance(source) + fontMetrics().ascent() + 20;
    DrawPlate(p, middle.adjusted(next, 0, 0, 0), QString::fromUtf8(text::kWaveResult), Qt::AlignLeft | Qt::AlignVCenter,
              kOutputColour);
    // While busy, the right side shows the busy text instead of the read-out.
    if (m_bBusy)
        DrawPlate(p, middle, QString::fromUtf8(text::kWaveBusy), Qt::AlignRight | Qt::AlignVCenter);
    else if (m_nCursorX >= 0)
        DrawPlate(p, middle, ReadoutAt(m_nCursorX), Qt::AlignRight | Qt::AlignVCenter);
    // An empty output shows its note, if any, across the output band.
    if (m_pResult && m_pResult->output.Size() == 0 && !m_pResult->strNote.empty())
        p.drawText(OutputBand().adjusted(4, 2, -4, -2), Qt::AlignCenter | Qt::TextWordWrap,
                   QString::fromStdString(m_pResult->strNote));
}

void CWaveformView::PaintMarks(QPainter& p) const
{
    const QRect bands = SourceBand().united(OutputBand());
    if (m_nCursorX >= 0) {
        QColor cursor = palette().color(QPalette::Text);
        cursor.setAlpha(110);
        p.setPen(cursor);
        p.drawLine(m_nCursorX, bands.top(), m_nCursorX, bands.bottom());
    }
    if (m_dPlayhead >= 0.0 && m_dPerPixel > 0.0) {
        // The playhead's x is in logical columns and is drawn only within the widget's width.
        const double x = (m_dPlayhead - m_dStart) / m_dPerPixel;
        if (x >= 0.0 && x < width()) {
            p.setPen(QPen(QColor::fromRgb(kPlayheadColour), 2));
            p.drawLine(QPointF(x, bands.top()), QPointF(x, bands.bottom()));
        }
    }
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.setBrush(Qt::NoBrush);
        // A 2-pixel frame inset by one pixel, so it is not clipped at the widget's edges.
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void CWaveformView::paintEvent(QPaintEvent*)
{
    // The samples are drawn at the screen's own resolution; the texts by Qt, crisp at any scale.
    const double dpr = devicePixelRatioF();
    // The bands are painted into an image of the widget's size in device pixels.
    QImage image(DeviceRect(rect(), dpr).size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(palette().color(QPalette::Base));
    {
        QPainter ip(&image);
        // The painter on the image ends at the closing brace, before the image is drawn.
        PaintBands(ip, dpr);
    }
    // Setting the ratio makes drawImage scale the image back to logical size, one device pixel per
    // image pixel.
    image.setDevicePixelRatio(dpr);
    QPainter p(this);
    p.drawImage(QPoint(0, 0), image);
    DrawRuler(p, QRect(0, 0, width(), RulerHeight()), m_dStart, m_dPerPixel, Duration(), palette());
    p.fillRect(MiddleStrip(), palette().color(QPalette::Window));
    PaintLabels(p);
    PaintMarks(p);
}

void CWaveformView::resizeEvent(QResizeEvent* event)
{
    const int bar = m_pScroll->sizeHint().height();
    // The scrollbar lies along the bottom, below the output band, whose height already excludes
    // it.
    m_pScroll->setGeometry(0, height() - bar, width(), bar);
    // A view showing the whole sound keeps showing it whole; a zoomed one keeps its zoom.
    const int before = event->oldSize().width();
    // The view refits on the first layout, with no scale, or when it showed the whole sound (start
    // 0 and span at least the duration, with a small tolerance). Otherwise the scale is kept, so a
    // wider window shows more.
    if (before <= 0 || m_dPerPixel <= 0.0 || (m_dStart <= 0.0 && m_dPerPixel * before >= Duration() * (1 - 1e-9)))
        Fit();
    else
        Clamp();
}

void CWaveformView::wheelEvent(QWheelEvent* event)
{
    // A sideways wheel or Shift scrolls, a notch an arrow's step; the wheel alone zooms.
    const QPoint delta = event->angleDelta();
    const bool sideways = delta.x() != 0 || (event->modifiers() & Qt::ShiftModifier);
    // A notch is 120 units; smaller partial deltas give 0 steps and are dropped.
    const int steps = (sideways ? (delta.x() != 0 ? -delta.x() : -delta.y()) : delta.y()) / 120;
    if (steps == 0)
        return;
    if (sideways)
        ScrollTo(m_dStart + steps * m_dPerPixel * width() / kArrowParts);
    else
        ZoomBy(std::pow(kWheelStep, steps), static_cast<int>(event->position().x()));
    event->accept();
}

void CWaveformView::mousePressEvent(QMouseEvent* event)
{
    // Records the anchor for a drag: the press column and the start at that moment.
    m_nDragX = static_cast<int>(event->position().x());
    m_dDragStart = m_dStart;
}

void CWaveformView::mouseMoveEvent(QMouseEvent* event)
{
    m_nCursorX = static_cast<int>(event->position().x());
    if (event->buttons() & Qt::LeftButton) {
        // The content follows the mouse: dragging 10 pixels right moves the start back by 10
        // pixels' worth of seconds.
        ScrollTo(m_dDragStart - (m_nCursorX - m_nDragX) * m_dPerPixel);
        return;
    }
    // Without a drag, only the cursor line and read-out change.
    update();
}

void CWaveformView::mouseDoubleClickEvent(QMouseEvent*)
{
    ZoomToFit();
}

void CWaveformView::leaveEvent(QEvent*)
{
    // -1 hides the cursor line and the read-out.
    m_nCursorX = -1;
    update();
}

void CWaveformView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Repaints to draw the focus frame, and after focus leaves, to remove it.
    update();
}

void CWaveformView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void CWaveformView::keyPressEvent(QKeyEvent* event)
{
    const bool onView = m_nCursorX >= 0 && m_nCursorX < width();
    // Zooming is about the mouse column when it is over the view, otherwise about the centre.
    const int about = onView ? m_nCursorX : width() / 2;
    const double step = m_dPerPixel * width() / kArrowParts;
    // With Ctrl held, the arrows move a whole width instead of an eighth.
    const bool page = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        ZoomBy(kWheelStep, about);
        return;
    case Qt::Key_Minus:
        ZoomBy(1.0 / kWheelStep, about);
        return;
    case Qt::Key_0:
        ZoomToFit();
        return;
    case Qt::Key_Left:
        ScrollTo(m_dStart - (page ? step * kArrowParts : step));
        return;
    case Qt::Key_Right:
        ScrollTo(m_dStart + (page ? step * kArrowParts : step));
        return;
    case Qt::Key_Home:
        ScrollTo(0.0);
        return;
    case Qt::Key_End:
        // Clamp pulls this back so that the last page is shown.
        ScrollTo(Duration());
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

}  // namespace quavel::ui
