// The waveform: the source above, what the board will play below, on one time axis (the result
// placed where its samples come from in the source: after what trimming cut), under a time ruler,
// with a scrollbar for the zoomed view and a read-out of the instant under the mouse. The wheel,
// +/- zoom (about the mouse, else the centre), 0 or a double click shows the whole, dragging,
// Shift+wheel, the arrows, Home and End scroll.
#pragma once

#include "ui/WaveformJobs.h"

#include <QWidget>

#include <memory>

class QScrollBar;

namespace quavel::ui {

class CWaveformView : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kSourceColour = 0xff2060c0;
    static constexpr QRgb kOutputColour = 0xffc85a10;
    static constexpr QRgb kPlayheadColour = 0xffd02020;

    explicit CWaveformView(QWidget* parent = nullptr);

    // A new result: a sound of another length is shown whole, otherwise the view stays where it is.
    void SetResult(std::shared_ptr<const CWaveformResult> result);
    void SetBusy(bool bBusy);
    void Clear();
    const CWaveformResult* Result() const { return m_pResult.get(); }
    // The instant being played, in seconds of the source; negative: none.
    void SetPlayhead(double seconds);
    double Playhead() const { return m_dPlayhead; }

    double StartSeconds() const { return m_dStart; }
    double SecondsPerPixel() const { return m_dPerPixel; }
    // factor < 1 zooms in, keeping the instant under x where it is.
    void ZoomBy(double factor, int x);
    void ZoomToFit();
    // Which half a point is in: the source above the middle, the output below.
    QRect SourceBand() const;
    QRect OutputBand() const;
    QScrollBar* ScrollBar() const { return m_pScroll; }
    // What the read-out says of the instant under x: time, source value, output value.
    QString ReadoutAt(int x) const;

    QSize sizeHint() const override { return {440, 240}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    double Duration() const;
    double OutputOffset() const;
    void Fit();
    void Clamp();
    void ScrollTo(double start);
    void SyncScrollBar();
    int RulerHeight() const;
    int MiddleHeight() const;
    QRect MiddleStrip() const;
    void PaintBands(QPainter& p, double dpr) const;
    void PaintShading(QPainter& p, const QRect& band, double dpr) const;
    void PaintLabels(QPainter& p) const;
    void PaintMarks(QPainter& p) const;

    std::shared_ptr<const CWaveformResult> m_pResult;
    QScrollBar* m_pScroll = nullptr;
    bool m_bBusy = false;
    bool m_bSyncing = false;   // the scrollbar being set from the view, not by the user
    double m_dStart = 0.0;     // seconds at the left edge
    double m_dPerPixel = 0.0;  // seconds a logical column
    double m_dPlayhead = -1.0;
    int m_nCursorX = -1;       // the mouse's column; -1: not over the view
    int m_nDragX = 0;
    double m_dDragStart = 0.0;
};

}  // namespace quavel::ui
