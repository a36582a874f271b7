/*
 * Each of these ends an export. Every failure and each cancellation abandons the sink's output
 * before returning its result.
 */
#include "exact/ExportSteps.h"

#include "base/Message.h"

namespace quavel::exact {

EExportResult NoMemory(ISampleSink& sink)
{
    sink.Abort();
    ReportFault({EFault::OutOfMemory, {}, {}, {}, EMessageIcon::Exclamation, true});
    return EExportResult::NoMemory;
}

EExportResult ReadFailed(const CWaveFile& wf, ISampleSink& sink)
{
    sink.Abort();
    ReportFault({EFault::WaveReadFailed, wf.Path()});
    return EExportResult::ReadFailed;
}

EExportResult Cancelled(ISampleSink& sink)
{
    sink.Abort();
    return EExportResult::Cancelled;
}

EExportResult WriteFailed(ISampleSink& sink)
{
    sink.Abort();
    return EExportResult::WriteFailed;
}

EExportResult Begin(ISampleSink& sink, std::uint64_t count)
{
    // It aborts here on any result but Written, so callers can simply return r.
    const EExportResult r = sink.Begin(CStreamHeader(count));
    if (r != EExportResult::Written)
        sink.Abort();
    return r;
}

bool SourceIntact(const CWaveFile& wf)
{
    return !wf.SourceChanged();
}

EExportResult Finish(const CWaveFile& wf, ISampleSink& sink, const ExportProgress& progress, std::uint64_t total)
{
    // Progress is asked once more at the total, so a cancellation at the last moment still writes
    // nothing.
    if (progress && !progress(total, total))
        return Cancelled(sink);
    if (!SourceIntact(wf))
        return ReadFailed(wf, sink);
    // Commit runs only after End succeeds, because || short-circuits.
    if (!sink.End() || !sink.Commit())
        return WriteFailed(sink);
    return EExportResult::Written;
}

}  // namespace quavel::exact
