// How long the waveform view takes to paint a 10-minute 44.1 kHz sound, kept as the jobs keep it
// (min/max of short runs), at the whole sound and at deeper zooms, at the screen's pixel ratio
// (QT_SCALE_FACTOR=2 for a 2x screen). Run offscreen:
//   QT_QPA_PLATFORM=offscreen build/release/quavel-waveform-paint
#include "output/Envelope.h"
#include "ui/WaveformView.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    auto result = std::make_shared<quavel::ui::CWaveformResult>();
    quavel::CEnvelopeBuilder builder;
    std::vector<float> block(44100);
    for (int second = 0; second < 600; ++second) {
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<float>(0.8 * std::sin(static_cast<double>(i) * 0.06 + second));
        builder.Add(block.data(), block.size());
    }
    result->source = builder.Finish();
    result->nSourceRate = 44100;
    quavel::ui::CWaveformView view;
    view.resize(900, 500);
    view.show();
    view.SetResult(result);
    constexpr int kPaints = 20;
    for (const double zoom : {1.0, 0.01, 0.0001, 0.000002}) {
        view.ZoomBy(zoom, view.width() / 2);
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kPaints; ++i)
            (void)view.grab();
        std::printf("%.3g s a column: %.2f ms a paint\n", view.SecondsPerPixel(),
                    static_cast<double>(timer.nsecsElapsed()) / kPaints / 1e6);
    }
    return 0;
}
