// The waveform: the source above, what the board will play below, on one time axis, drawn as
// min/max per pixel column. The wheel or Ctrl +/- zooms, dragging scrolls.
#pragma once

#include "ui/WaveformJobs.h"

#include <QWidget>

#include <memory>

namespace quavel::ui {

class CWaveformView : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kSourceColour = 0xff2060c0;
    static constexpr QRgb kOutputColour = 0xffc85a10;

    explicit CWaveformView(QWidget* parent = nullptr);

    // A new result: a sound of another length is shown whole, otherwise the view stays where it is.
    void SetResult(std::shared_ptr<const CWaveformResult> result);
    void SetBusy(bool bBusy);
    void Clear();
    const CWaveformResult* Result() const { return m_pResult.get(); }

    double StartSeconds() const { return m_dStart; }
    double SecondsPerPixel() const { return m_dPerPixel; }
    // factor < 1 zooms in, keeping the instant under x where it is.
    void ZoomBy(double factor, int x);
    // Which half a point is in: the source above the middle, the output below.
    QRect SourceBand() const;
    QRect OutputBand() const;

    QSize sizeHint() const override { return {440, 220}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double Duration() const;
    void Fit();
    void Clamp();
    void DrawBand(QPainter& p, const QRect& band, const CEnvelope& env, std::int32_t rate, QRgb colour) const;

    std::shared_ptr<const CWaveformResult> m_pResult;
    bool m_bBusy = false;
    double m_dStart = 0.0;     // seconds at the left edge
    double m_dPerPixel = 0.0;  // seconds a column
    int m_nDragX = 0;
    double m_dDragStart = 0.0;
};

}  // namespace quavel::ui
