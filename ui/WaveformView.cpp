#include "ui/WaveformView.h"

#include "res/Strings.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace quavel::ui {
namespace {

// Deepest zoom: a sample of the fastest rate spread over this many columns.
constexpr double kMaxColumnsPerSample = 64.0;
constexpr double kWheelStep = 0.8;

}  // namespace

CWaveformView::CWaveformView(QWidget* parent) : QWidget(parent)
{
    setAccessibleName(QString::fromUtf8(text::kWaveformName));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(240, 140);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CWaveformView::SetResult(std::shared_ptr<const CWaveformResult> result)
{
    const double before = Duration();
    m_pResult = std::move(result);
    m_bBusy = false;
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
    update();
}

double CWaveformView::Duration() const
{
    if (!m_pResult)
        return 0.0;
    double d = 0.0;
    if (m_pResult->nSourceRate > 0)
        d = static_cast<double>(m_pResult->source.Size()) / m_pResult->nSourceRate;
    if (m_pResult->nOutputRate > 0)
        d = std::max(d, static_cast<double>(m_pResult->output.Size()) / m_pResult->nOutputRate);
    return d;
}

void CWaveformView::Fit()
{
    m_dStart = 0.0;
    m_dPerPixel = Duration() / std::max(1, width());
}

void CWaveformView::Clamp()
{
    const double whole = Duration() / std::max(1, width());
    int fastest = 1;
    if (m_pResult)
        fastest = std::max({1, m_pResult->nSourceRate, m_pResult->nOutputRate});
    const double deepest = 1.0 / (fastest * kMaxColumnsPerSample);
    if (whole <= 0.0) {
        m_dStart = 0.0;
        m_dPerPixel = 0.0;
        return;
    }
    m_dPerPixel = std::clamp(m_dPerPixel, std::min(deepest, whole), whole);
    m_dStart = std::clamp(m_dStart, 0.0, std::max(0.0, Duration() - m_dPerPixel * width()));
}

void CWaveformView::ZoomBy(double factor, int x)
{
    if (m_dPerPixel <= 0.0)
        return;
    const double at = m_dStart + x * m_dPerPixel;
    m_dPerPixel *= factor;
    Clamp();
    m_dStart = at - x * m_dPerPixel;
    Clamp();
    update();
}

QRect CWaveformView::SourceBand() const
{
    return QRect(0, 0, width(), height() / 2 - 1);
}

QRect CWaveformView::OutputBand() const
{
    const int top = height() / 2 + 1;
    return QRect(0, top, width(), height() - top);
}

void CWaveformView::DrawBand(QPainter& p, const QRect& band, const CEnvelope& env, std::int32_t rate,
                             QRgb colour) const
{
    const int mid = band.top() + band.height() / 2;
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(band.left(), mid, band.right(), mid);
    if (rate <= 0 || env.Size() == 0 || m_dPerPixel <= 0.0)
        return;
    const double half = std::max(1, band.height() / 2 - 2);
    const auto columns = env.Columns(m_dStart * rate, m_dPerPixel * rate, static_cast<std::size_t>(band.width()));
    p.setPen(QColor::fromRgb(colour));
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (columns[c].bEmpty)
            continue;
        const int x = band.left() + static_cast<int>(c);
        const int yTop = mid - static_cast<int>(std::lround(columns[c].fMax * half));
        const int yBottom = mid - static_cast<int>(std::lround(columns[c].fMin * half));
        p.drawLine(x, yTop, x, yBottom);
    }
}

void CWaveformView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(0, height() / 2, width(), height() / 2);
    // The names under the samples, so that no sample is hidden behind them.
    p.setPen(palette().color(QPalette::PlaceholderText));
    const QRect inner = rect().adjusted(4, 2, -4, -2);
    p.drawText(SourceBand().adjusted(4, 2, -4, 0), Qt::AlignLeft | Qt::AlignTop, QString::fromUtf8(text::kWaveSource));
    p.drawText(OutputBand().adjusted(4, 2, -4, 0), Qt::AlignLeft | Qt::AlignTop, QString::fromUtf8(text::kWaveResult));
    if (m_pResult) {
        DrawBand(p, SourceBand(), m_pResult->source, m_pResult->nSourceRate, kSourceColour);
        DrawBand(p, OutputBand(), m_pResult->output, m_pResult->nOutputRate, kOutputColour);
    }
    p.setPen(palette().color(QPalette::Text));
    if (m_bBusy)
        p.drawText(inner, Qt::AlignRight | Qt::AlignTop, QString::fromUtf8(text::kWaveBusy));
    if (m_pResult && m_pResult->output.Size() == 0 && !m_pResult->strNote.empty())
        p.drawText(OutputBand().adjusted(4, 2, -4, -2), Qt::AlignCenter | Qt::TextWordWrap,
                   QString::fromStdString(m_pResult->strNote));
}

void CWaveformView::resizeEvent(QResizeEvent*)
{
    Fit();
}

void CWaveformView::wheelEvent(QWheelEvent* event)
{
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0)
        return;
    ZoomBy(std::pow(kWheelStep, steps), static_cast<int>(event->position().x()));
    event->accept();
}

void CWaveformView::mousePressEvent(QMouseEvent* event)
{
    m_nDragX = static_cast<int>(event->position().x());
    m_dDragStart = m_dStart;
}

void CWaveformView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    m_dStart = m_dDragStart - (static_cast<int>(event->position().x()) - m_nDragX) * m_dPerPixel;
    Clamp();
    update();
}

void CWaveformView::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        if (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal) {
            ZoomBy(kWheelStep, width() / 2);
            return;
        }
        if (event->key() == Qt::Key_Minus) {
            ZoomBy(1.0 / kWheelStep, width() / 2);
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

}  // namespace quavel::ui
