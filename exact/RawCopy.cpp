// The raw export: the data bytes handed to the sink as they are.
#include "exact/Export.h"

#include "exact/ExportSteps.h"
#include "exact/ReadAhead.h"

namespace quavel {

using namespace exact;

namespace {

// The data is read in blocks of this many bytes, up to three of them ahead of their use.
constexpr std::size_t kReadBlock = 1u << 20;
constexpr std::size_t kReadBlocks = 3;

EExportResult RunRaw(CWaveFile& wf, ISampleSink& sink, std::uint8_t* data, const ExportProgress& progress)
{
    const std::uint64_t total = wf.m_dwSize;
    if (!SourceIntact(wf))
        return ReadFailed(wf, sink);
    if (EExportResult r = Begin(sink, total); r != EExportResult::Written)
        return r;
    // Reading on a thread of its own overlaps with the sink's work, which mostly writes.
    CBlockReader reader(wf, data, kReadBlock, kReadBlocks, total);
    std::size_t count = 0;
    for (std::uint64_t done = 0; done < total; done += count) {
        if (progress && !progress(done, total))
            return Cancelled(sink);
        const std::uint8_t* block = reader.Next(count, done);
        if (!block)
            return ReadFailed(wf, sink);
        if (!sink.Put(block, count))
            return WriteFailed(sink);
    }
    return Finish(wf, sink, progress, total);
}

}  // namespace

EExportResult ExportRaw(CWaveFile& wf, ISampleSink& sink, const ExportProgress& progress)
{
    // Had before the output is touched, so that a lack of memory writes nothing.
    const std::unique_ptr<std::uint8_t[]> data = Allocate<std::uint8_t>(kReadBlocks * kReadBlock);
    if (!data)
        return NoMemory(sink);
    return RunRaw(wf, sink, data.get(), progress);
}

EExportResult ExportRawHex(CWaveFile& wf, COutputFile& out, const ExportProgress& progress)
{
    CHexTextSink sink(out);
    return ExportRaw(wf, sink, progress);
}

}  // namespace quavel
