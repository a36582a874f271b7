// The waveform view as an audio editor draws it, read back from grabbed images at a fixed size:
// a steep sine stays one outline, single samples are steps with risers (the result) or points on
// a line (the source), a trimmed result sits under the part of the source it came from, the keys
// zoom and scroll, and the ruler and read-out name times and values in sensible units.
#include "support/Files.h"
#include "support/ImageRows.h"
#include "support/WavBuilder.h"

#include "output/Envelope.h"
#include "ui/WaveformJobs.h"
#include "ui/WaveformPaint.h"
#include "ui/WaveformView.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>
#include <numbers>

using namespace quavel;
using namespace quavel::test;
using quavel::ui::CWaveformResult;
using quavel::ui::CWaveformView;

Q_DECLARE_METATYPE(std::shared_ptr<const quavel::ui::CWaveformResult>)

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 260;
constexpr std::int32_t kRate = 8000;

std::vector<float> Sine(std::size_t count, double period, float amplitude)
{
    std::vector<float> s(count);
    for (std::size_t i = 0; i < count; ++i)
        s[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * static_cast<double>(i) / period));
    return s;
}

// A result whose source and output are the same samples at kRate.
std::shared_ptr<CWaveformResult> Same(const std::vector<float>& samples)
{
    auto r = std::make_shared<CWaveformResult>();
    r->source = CEnvelope(samples);
    r->output = CEnvelope(samples);
    r->nSourceRate = kRate;
    r->nOutputRate = kRate;
    return r;
}

// The first column with colour further than margin from the band's middle.
int FirstLoudColumn(const QImage& image, const QRect& band, QRgb colour, int margin)
{
    const int mid = band.top() + band.height() / 2;
    for (int x = 0; x < image.width(); ++x) {
        const CRows r = RowsOf(image, x, band, colour);
        if (r.count > 0 && (mid - r.top > margin || r.bottom - mid > margin))
            return x;
    }
    return -1;
}

struct CShown {
    std::unique_ptr<CWaveformView> view = std::make_unique<CWaveformView>();
    explicit CShown(std::shared_ptr<const CWaveformResult> result)
    {
        view->resize(kWidth, kHeight);
        view->show();
        view->SetResult(std::move(result));
    }
    // Zooms about the left edge to this many samples of kRate a column.
    void Zoom(double samplesPerColumn) const
    {
        view->ZoomBy(samplesPerColumn / kRate / view->SecondsPerPixel(), 0);
    }
    QImage Image() const { return view->grab().toImage(); }
};

}  // namespace

class TestWaveform : public QObject {
    Q_OBJECT

private slots:
    void steepSineIsOneOutline();
    void samplesAtSampleZoom();
    void trimmedResultLinesUpWithItsSource();
    void keysZoomAndScroll();
    void playheadIsDrawnAndFollowed();
    void rulerAndReadout_data();
    void rulerAndReadout();
};

// A 200 Hz sine at 8 kHz with 1.5 samples a column: neighbouring columns' ranges do not meet by
// themselves, the view joins them (in a lighter shade).
void TestWaveform::steepSineIsOneOutline()
{
    const CShown shown(Same(Sine(kRate, 40.0, 0.9f)));
    shown.Zoom(1.5);
    const QImage image = shown.Image();
    for (const auto& [band, colour] : {std::pair{shown.view->SourceBand(), CWaveformView::kSourceColour},
                                       std::pair{shown.view->OutputBand(), CWaveformView::kOutputColour}}) {
        for (int x = 0; x + 1 < image.width(); ++x) {
            const CRows a = RowsOf(image, x, band, colour, ui::JoinColour(colour));
            const CRows b = RowsOf(image, x + 1, band, colour, ui::JoinColour(colour));
            const QByteArray where = QByteArray("column ") + QByteArray::number(x);
            QVERIFY2(a.count > 0 && b.count > 0, where);
            QVERIFY2(a.top <= b.bottom + 1 && b.top <= a.bottom + 1, where);
        }
    }
}

// 40 columns a sample: the result holds each sample flat and rises to the next at its boundary;
// the source passes between its samples on a line.
void TestWaveform::samplesAtSampleZoom()
{
    const std::vector<float> samples{0.0f, 0.75f, -0.5f, 0.5f, -0.75f, 0.25f, 0.9f, -0.9f, 0.0f, 0.5f, 0.0f, 0.5f};
    const CShown shown(Same(samples));
    shown.Zoom(1.0 / 40);
    const QImage image = shown.Image();
    const QRect out = shown.view->OutputBand(), src = shown.view->SourceBand();
    auto level = [](const QRect& band, float v) {
        return band.top() + band.height() / 2 - static_cast<int>(std::lround(static_cast<double>(v) * (band.height() / 2 - 2)));
    };
    for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
        const int left = static_cast<int>(i) * 40, right = left + 40;
        if (right + 2 >= image.width())
            break;
        const QByteArray where = QByteArray("sample ") + QByteArray::number(static_cast<int>(i));
        // A flat step over the sample's columns, at its level.
        for (int x = left + 3; x < right - 2; ++x) {
            const CRows r = RowsOf(image, x, out, CWaveformView::kOutputColour);
            QVERIFY2(r.count == 1 && std::abs(r.top - level(out, samples[i])) <= 1, where);
        }
        // A riser at the boundary, from this sample's level to the next one's.
        const int lo = std::min(level(out, samples[i]), level(out, samples[i + 1]));
        const int hi = std::max(level(out, samples[i]), level(out, samples[i + 1]));
        bool riser = false;
        for (int x = right - 1; x <= right + 1; ++x) {
            const CRows r = RowsOf(image, x, out, CWaveformView::kOutputColour);
            riser = riser || (r.top <= lo + 1 && r.bottom >= hi - 1);
        }
        QVERIFY2(riser, where);
        // Half-way to the next sample the source's line lies between the two levels.
        const CRows s = RowsOf(image, left + 20, src, CWaveformView::kSourceColour);
        const int a = level(src, samples[i]), b = level(src, samples[i + 1]);
        QVERIFY2(s.count > 0 && s.top > std::min(a, b) + 2 && s.bottom < std::max(a, b) - 2, where);
    }
}

// One second of silence, then a tone; trimmed in High quality the result starts with the tone,
// and is drawn under it: its first loud column is the source's, within two. The cut second is
// shaded on the source, not on the result.
void TestWaveform::trimmedResultLinesUpWithItsSource()
{
    qRegisterMetaType<std::shared_ptr<const CWaveformResult>>();
    std::vector<std::int16_t> samples(2 * kRate, 0);
    for (std::size_t i = kRate; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(std::lround(16000 * std::sin(static_cast<double>(i) * 0.15)));
    CScratchDir dir;
    ui::CWaveformRequest request;
    request.strPath = dir.Write("late.wav", CWavBuilder().Fmt(1, kRate, 16).Data(Samples16(samples)).Build());
    request.eMode = EMode::Filtered;
    request.options.filtered.nTargetRate = kRate;
    request.options.filtered.bTrimSilence = true;
    ui::CWaveformJobs jobs;
    QSignalSpy ready(&jobs, &ui::CWaveformJobs::Ready);
    jobs.Request(request);
    QVERIFY(ready.wait(20000));
    const auto result = ready.at(0).at(0).value<std::shared_ptr<const CWaveformResult>>();
    QVERIFY(result->output.Size() > 0 && result->output.Size() < samples.size() * 3 / 4);
    QVERIFY(result->nOutputOffset > 0);

    const CShown shown(result);
    const QImage image = shown.Image();
    const QRect src = shown.view->SourceBand(), out = shown.view->OutputBand();
    const int source = FirstLoudColumn(image, src, CWaveformView::kSourceColour, 6);
    const int output = FirstLoudColumn(image, out, CWaveformView::kOutputColour, 6);
    QVERIFY2(source > kWidth / 3 && std::abs(source - output) <= 2,
             QByteArray::number(source) + " against " + QByteArray::number(output));
    const QRgb base = shown.view->palette().color(QPalette::Base).rgb();
    QVERIFY(image.pixel(kWidth / 4, src.top() + 4) != base);
    QCOMPARE(image.pixel(kWidth / 4, out.top() + 4), base);
}

// The playhead is a line at its instant; zoomed in, the view turns the page when it runs out of
// sight, and leaves the view alone while it is in sight.
void TestWaveform::playheadIsDrawnAndFollowed()
{
    const CShown shown(Same(Sine(2 * kRate, 40.0, 0.5f)));
    CWaveformView& view = *shown.view;
    shown.Zoom(4.0);  // 400 columns: 0.2 s of the 2 s in view
    const double span = view.SecondsPerPixel() * kWidth;
    view.SetPlayhead(span / 2);
    QCOMPARE(view.StartSeconds(), 0.0);
    const int x = static_cast<int>(std::lround(span / 2 / view.SecondsPerPixel()));
    const QRect bands = view.SourceBand().united(view.OutputBand());
    QCOMPARE(shown.Image().pixel(x, bands.center().y()), CWaveformView::kPlayheadColour);

    view.SetPlayhead(1.5);
    QVERIFY(view.StartSeconds() <= 1.5 && 1.5 < view.StartSeconds() + span);
    view.SetPlayhead(-1.0);
    QCOMPARE(view.Playhead(), -1.0);
}

// The view takes the keys an audio editor does: +/- zoom, the arrows, Shift+wheel, Home and End
// scroll, 0 shows the whole; the scrollbar follows.
void TestWaveform::keysZoomAndScroll()
{
    const CShown shown(Same(Sine(kRate, 40.0, 0.5f)));
    CWaveformView& view = *shown.view;
    const double whole = view.SecondsPerPixel();
    QTest::keyClick(&view, Qt::Key_Plus);
    QVERIFY(view.SecondsPerPixel() < whole * 0.9);
    QTest::keyClick(&view, Qt::Key_Plus);
    const double zoomed = view.SecondsPerPixel();
    QVERIFY(view.ScrollBar()->maximum() > 0);
    QTest::keyClick(&view, Qt::Key_Right);
    const double right = view.StartSeconds();
    QVERIFY(right > 0.0);
    QVERIFY(view.ScrollBar()->value() > 0);
    // Shift and the wheel turned towards the user: later still.
    QWheelEvent wheel(QPointF(10, 10), view.mapToGlobal(QPointF(10, 10)), {}, QPoint(0, -120), Qt::NoButton,
                      Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    QVERIFY(view.StartSeconds() > right);
    QCOMPARE(view.SecondsPerPixel(), zoomed);
    QTest::keyClick(&view, Qt::Key_End);
    QVERIFY(std::abs(view.StartSeconds() + zoomed * view.width() - 1.0) < 1e-6);
    QCOMPARE(view.ScrollBar()->value(), view.ScrollBar()->maximum());
    QTest::keyClick(&view, Qt::Key_Left);
    QVERIFY(view.StartSeconds() < 1.0 - zoomed * view.width());
    QTest::keyClick(&view, Qt::Key_Home);
    QCOMPARE(view.StartSeconds(), 0.0);
    QTest::keyClick(&view, Qt::Key_Minus);
    QVERIFY(view.SecondsPerPixel() > zoomed);
    QTest::keyClick(&view, Qt::Key_0);
    QCOMPARE(view.SecondsPerPixel(), whole);
    QCOMPARE(view.ScrollBar()->maximum(), 0);
}

void TestWaveform::rulerAndReadout_data()
{
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("step");
    QTest::addColumn<QString>("text");
    QTest::newRow("ms") << 0.25 << 0.03 << 2.0 << 0.05 << QStringLiteral("250 ms");
    QTest::newRow("fine ms") << 0.0012 << 0.00015 << 2.0 << 0.0002 << QStringLiteral("1.2 ms");
    QTest::newRow("s") << 1.5 << 0.15 << 2.0 << 0.2 << QStringLiteral("1.5 s");
    QTest::newRow("whole s") << 20.0 << 3.0 << 30.0 << 5.0 << QStringLiteral("20 s");
    QTest::newRow("m:ss") << 62.0 << 1.5 << 600.0 << 2.0 << QStringLiteral("1:02");
    QTest::newRow("m:ss.s") << 62.5 << 0.4 << 600.0 << 0.5 << QStringLiteral("1:02.5");
}

void TestWaveform::rulerAndReadout()
{
    QFETCH(double, t);
    QFETCH(double, minimum);
    QFETCH(double, duration);
    QFETCH(double, step);
    QFETCH(QString, text);
    QVERIFY(std::abs(ui::TickStep(minimum) - step) < step * 1e-9);
    QCOMPARE(ui::FormatTime(t, step, duration), text);

    // The read-out: the instant, the source's value, the byte the board gets (0.5 in u8: 0xC0).
    const CShown shown(Same(std::vector<float>(kRate, 0.5f)));
    const QString readout = shown.view->ReadoutAt(kWidth / 2);
    QVERIFY2(readout.startsWith(QStringLiteral("0.500 s")) && readout.contains(QStringLiteral("Source 0.500")) &&
                 readout.contains(QStringLiteral("Result 0xC0")),
             readout.toUtf8());
}

QTEST_MAIN(TestWaveform)
#include "test_waveform.moc"
