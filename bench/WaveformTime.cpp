// How long the waveform of a 10-minute 44.1 kHz stereo 16-bit file takes (Exact mode), how often
// the interface thread's event loop turns meanwhile, and the memory the process holds at its peak
// and once the result is in (the file is written in pieces first, so that it costs none of it).
#include "bench/PeakMemory.h"
#include "ui/WaveformJobs.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using quavel::bench::MemoryMiB;

void Put32(std::ofstream& out, std::uint32_t v)
{
    const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    out.write(b, 4);
}

void WriteTenMinutes(const std::string& path)
{
    constexpr std::uint32_t kRate = 44100, kFrames = kRate * 600, kBytes = kFrames * 4;
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    Put32(out, 36 + kBytes);
    out.write("WAVEfmt ", 8);
    Put32(out, 16);
    Put32(out, 1 | (2u << 16));  // PCM, 2 channels
    Put32(out, kRate);
    Put32(out, kRate * 4);
    Put32(out, 4 | (16u << 16));  // block align 4, 16 bits
    out.write("data", 4);
    Put32(out, kBytes);
    std::vector<std::int16_t> block(2 * 65536);
    for (std::size_t i = 0; i < std::size_t{kFrames} * 2; i += block.size()) {
        const std::size_t n = std::min(block.size(), std::size_t{kFrames} * 2 - i);
        for (std::size_t k = 0; k < n; ++k)
            block[k] = static_cast<std::int16_t>(((i + k) * 37) % 20000 - 10000);
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n * 2));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::string path = "/tmp/quavel-ten-minutes.wav";
    WriteTenMinutes(path);
    const long before = MemoryMiB("VmRSS");
    quavel::ui::CWaveformJobs jobs;
    QElapsedTimer t, tick;
    qint64 worstGap = 0; int ticks = 0;
    QTimer timer; timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] { worstGap = std::max(worstGap, tick.restart()); ++ticks; });
    std::shared_ptr<const quavel::ui::CWaveformResult> kept;
    QObject::connect(&jobs, &quavel::ui::CWaveformJobs::Ready, [&](auto r) {
        kept = r;
        std::printf("waveform of 10 min: %lld ms (source %zu samples, output %zu); event loop: %d turns, longest gap %lld ms\n",
                    t.elapsed(), r->source.Size(), r->output.Size(), ticks, worstGap);
        std::printf("kept: source %zu bytes (runs of %zu samples), output %zu bytes\n", r->source.KeptBytes(),
                    r->source.Span(), r->output.KeptBytes());
        std::printf("memory: %ld MiB before, %ld MiB at the peak, %ld MiB with the result kept\n", before,
                    MemoryMiB("VmHWM"), MemoryMiB("VmRSS"));
        app.quit();
    });
    quavel::ui::CWaveformRequest req; req.strPath = path;
    t.start(); tick.start(); timer.start();
    jobs.Request(req);
    const int code = app.exec();
    std::remove(path.c_str());
    return code;
}
