// Micro-benchmarks of the exporter's hot pieces, each alone, so a change to one of them can be
// judged without the disk: the record builder, the peak scan, the position loop, and the two
// exports end to end from memory into a stream that throws the text away.
#include "support/WavBuilder.h"

#include "exact/Export.h"
#include "output/HexText.h"
#include "exact/PositionWalk.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <ostream>
#include <streambuf>

namespace quavel::bench {
namespace {

using test::Bytes;

// Bytes that look like sound, from a fixed seed.
Bytes Noise(std::size_t count)
{
    Bytes b(count);
    std::uint32_t x = 2463534242u;
    for (auto& v : b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v = static_cast<std::uint8_t>(x >> 24);
    }
    return b;
}

class CDiscard : public std::streambuf {
protected:
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    int overflow(int c) override { return c; }
};

// Every record builder this processor runs, the one BuildRecords uses last.
void BM_BuildRecords(benchmark::State& state, testing::RecordBuilder build)
{
    const Bytes data = Noise(static_cast<std::size_t>(state.range(0)));
    std::vector<char> text(data.size() * kRecordSize + 8);
    for (auto _ : state) {
        benchmark::DoNotOptimize(build(data.data(), data.size(), text.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

const bool g_bBuildersRegistered = [] {
    for (const auto& [name, build] : testing::RecordBuilders())
        benchmark::RegisterBenchmark(("BM_BuildRecords/" + name).c_str(), BM_BuildRecords, build)
            ->Arg(128 << 10)
            ->Arg(1 << 20);
    return true;
}();

void BM_PeakOf(benchmark::State& state)
{
    const Bytes data = Noise(static_cast<std::size_t>(state.range(0)) * 2);
    std::vector<std::int16_t> samples(data.size() / 2);
    std::memcpy(samples.data(), data.data(), data.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(PeakOf(samples.data(), samples.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_PeakOf)->Arg(512 << 10);

// The position loop over ten minutes at 44100 Hz: the offset of every position, one addition
// at a time (by:0) and in runs of whole numbers as the conversion walks them (by:1).
void BM_PositionLoop(benchmark::State& state)
{
    const double step = 44100.0 / static_cast<double>(state.range(0));
    const bool runs = state.range(1) != 0;
    std::uint64_t records = 0;
    for (auto _ : state) {
        CPositionWalk walk(step, 600 * 44100);
        std::uint64_t sum = 0;
        records = 0;
        if (runs) {
            records = walk.Visit(UINT64_MAX, UINT64_MAX, [&sum](std::uint64_t offset) { sum += offset; });
        } else {
            for (; !walk.Ended(); walk.Advance(), ++records)
                sum += walk.Offset();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records));
}
BENCHMARK(BM_PositionLoop)->ArgNames({"rate", "by"})->ArgsProduct({{8000, 44100}, {0, 1}})->Unit(benchmark::kMillisecond);

void ExportFromMemory(benchmark::State& state, const Bytes& wav, std::int32_t targetRate, bool raw)
{
    CWaveFile wf;
    if (test::OpenMemory(wf, wav) != 0) {
        state.SkipWithError("the WAV did not open");
        return;
    }
    CDiscard sink;
    std::ostream stream(&sink);
    for (auto _ : state) {
        COutputFile out;
        out.OpenStream(stream, "discard");
        const EExportResult r = raw ? ExportRawHex(wf, out) : ExportConverted(wf, targetRate, out);
        if (r != EExportResult::Written)
            state.SkipWithError("the export failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * wf.m_dwSize));
}

// 16 MiB of mono 8-bit data.
void BM_ExportRaw(benchmark::State& state)
{
    const Bytes wav = test::CWavBuilder().Fmt(1, 8000, 8).Data(Noise(16 << 20)).Build();
    ExportFromMemory(state, wav, 8000, true);
}
BENCHMARK(BM_ExportRaw)->Unit(benchmark::kMillisecond);

// A minute of 44100 Hz stereo 16-bit, to 8000 Hz: the peak scan, the position loop and the table.
void BM_ExportConverted(benchmark::State& state)
{
    const Bytes wav = test::CWavBuilder().Fmt(2, 44100, 16).Data(Noise(60 * 44100 * 4)).Build();
    ExportFromMemory(state, wav, static_cast<std::int32_t>(state.range(0)), false);
}
BENCHMARK(BM_ExportConverted)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quavel::bench

BENCHMARK_MAIN();
