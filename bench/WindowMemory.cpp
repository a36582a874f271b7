// The window's memory and responsiveness with a long sound: the real dialog, offscreen, loads
// FILE in High quality with the More panel open and waits for the waveform; meanwhile a timer
// measures how long the interface thread's event loop ever stood still. Prints the peak memory
// (VmHWM), what the waveform keeps and the longest stand-still.
//
//   quavel-window-memory FILE [exact]
#include "bench/PeakMemory.h"
#include "res/FaultText.h"
#include "ui/MorePanel.h"
#include "ui/QuavelDlg.h"
#include "ui/WaveformJobs.h"
#include "ui/WaveformView.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

namespace {

using quavel::bench::MemoryMiB;

class CNoChooser : public quavel::ui::IFileChooser {
public:
    bool Choose(QWidget*, const quavel::ui::CFileRequest&, std::string&) override { return false; }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: quavel-window-memory FILE [exact]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool exact = argc > 2 && std::string_view(argv[2]) == "exact";
    CNoChooser chooser;
    quavel::ui::CQuavelDlg dlg(chooser, [](const quavel::CMessage& m) {
        std::fprintf(stderr, "message: %s\n", quavel::MessageText(m).c_str());
    });
    dlg.SetMoreOpen(true);
    dlg.Panel()->ModeBox()->setCurrentIndex(exact ? 0 : 1);
    dlg.show();
    const long before = MemoryMiB("VmRSS");

    QElapsedTimer elapsed, tick;
    qint64 worstGap = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] { worstGap = std::max(worstGap, tick.restart()); });
    elapsed.start();
    tick.start();
    timer.start();
    // Handed to the event loop as a drop or the command line would: the call itself is timed too.
    dlg.LoadFile(argv[1]);
    worstGap = std::max(worstGap, tick.restart());
    const bool drawn = QTest::qWaitFor([&dlg] {
        const quavel::ui::CWaveformResult* r = dlg.Panel()->View()->Result();
        return r && r->nId == dlg.Jobs()->Latest();
    }, 24 * 3600 * 1000);
    if (!drawn) {
        std::fprintf(stderr, "quavel-window-memory: the waveform did not come\n");
        return 1;
    }
    const quavel::ui::CWaveformResult* r = dlg.Panel()->View()->Result();
    std::printf("%s: waveform in %lld ms; source %zu samples (%zu bytes kept), output %zu samples (%zu bytes kept)\n",
                argv[1], static_cast<long long>(elapsed.elapsed()), r->source.Size(), r->source.KeptBytes(),
                r->output.Size(), r->output.KeptBytes());
    std::printf("memory: %ld MiB before the load, %ld MiB at the peak, %ld MiB with the result shown; "
                "event loop stood still %lld ms at the longest\n",
                before, MemoryMiB("VmHWM"), MemoryMiB("VmRSS"), static_cast<long long>(worstGap));
    return 0;
}
