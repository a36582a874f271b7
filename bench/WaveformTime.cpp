// How long the waveform of a 10-minute 44.1 kHz stereo 16-bit file takes (Exact mode), and how
// often the interface thread's event loop turns meanwhile.
#include "ui/WaveformJobs.h"
#include "support/WavBuilder.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::string path = "/tmp/quavel-ten-minutes.wav";
    {
        std::vector<std::int16_t> s(44100ull * 600 * 2);
        for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::int16_t>((i * 37) % 20000 - 10000);
        auto b = quavel::test::StereoWav(44100, s);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    quavel::ui::CWaveformJobs jobs;
    QElapsedTimer t, tick;
    qint64 worstGap = 0; int ticks = 0;
    QTimer timer; timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] { worstGap = std::max(worstGap, tick.restart()); ++ticks; });
    QObject::connect(&jobs, &quavel::ui::CWaveformJobs::Ready, [&](auto r) {
        std::printf("waveform of 10 min: %lld ms (source %zu samples, output %zu); event loop: %d turns, longest gap %lld ms\n",
                    t.elapsed(), r->source.Size(), r->output.Size(), ticks, worstGap);
        app.quit();
    });
    quavel::ui::CWaveformRequest req; req.strPath = path;
    t.start(); tick.start(); timer.start();
    jobs.Request(req);
    return app.exec();
}
