/*
 * Opens a sound source for a path or memory and runs CFilteredConversion over it, in the order
 * Check, Learn, Write for a full conversion, or only the passes a query needs: the sample count,
 * the level, or the source read as one channel. Conversion failures abort the sink, so nothing is
 * written, and are reported as faults. The query functions instead catch this thread's messages
 * through Quietly and return the first as an error text. The rounding helpers turn loop times and
 * fade lengths into samples at the target rate, so options that round to nothing can be named.
 */
#include "filtered/Pipeline.h"

#include "base/KeptSamples.h"
#include "filtered/Conversion.h"
#include "filtered/SoundSource.h"
#include "base/Message.h"
#include "output/BaseName.h"
#include "filtered/SoundFaults.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace quavel {

std::uint64_t SampleAt(double seconds, std::int32_t rate)
{
    // Adding 0.5 before truncating rounds half up: 0.00006 s at 8000 Hz is 0.48 samples, giving 0.
    return static_cast<std::uint64_t>(seconds * rate + 0.5);
}

std::uint64_t FadeSamples(double ms, std::int32_t rate)
{
    const double fade = ms * rate / 1000.0;
    // NaN, infinite, zero or negative gives 0; the cap at 1e15 keeps the conversion in range. E.g.
    // 0.05 ms at 8000 Hz is 0.4 samples and gives 0, while 0.0625 ms is 0.5 and gives 1.
    return std::isfinite(fade) && fade > 0 ? static_cast<std::uint64_t>(std::min(fade, 1e15) + 0.5) : 0;
}

std::string OptionRoundingToNothing(const CFilteredOptions& options)
{
    // A loop whose ends round to the same sample, or come in reverse order, is named first: 0.1 s
    // and 0.10005 s at 8000 Hz both land on sample 800.
    if (options.bLoop && SampleAt(options.dLoopStart, options.nTargetRate) >= SampleAt(options.dLoopEnd, options.nTargetRate))
        return "loop";
    // Only a fade asked for that rounds to 0 samples; dFadeMs of 0 means no fade and is not named.
    if (options.dFadeMs > 0 && FadeSamples(options.dFadeMs, options.nTargetRate) == 0)
        return "fade";
    return {};
}

namespace {

EExportResult Convert(ISoundSource& source, const CFilteredOptions& options, ISampleSink& sink,
                      const ExportProgress& progress, CLevelReport* level = nullptr)
{
    CFilteredConversion conversion(source, options, progress);
    // Each step runs only while the one before succeeded, and r keeps the first failure's result.
    CStep r = conversion.Check();
    std::unique_ptr<CKeptSignal> kept;
    if (r.Ok()) {
        // The kept signal, made only once Check passes, holds the first pass's samples, so Write
        // replays them rather than decoding again.
        kept = std::make_unique<CKeptSignal>(KeptSampleLimit(), EKeptPages::Huge);
        r = conversion.Learn(kept.get());
    }
    if (r.Ok())
        r = conversion.Write(*kept, sink);
    // A failed End or Commit of the sink counts as a write failure; the level is reported only
    // after a complete write.
    if (r.Ok() && (!sink.End() || !sink.Commit()))
        r.eResult = EExportResult::WriteFailed;
    if (r.Ok() && level)
        *level = conversion.Level();
    // Any failure aborts the sink, so nothing partly written is kept.
    if (!r.Ok())
        sink.Abort();
    return r.eResult;
}

EExportResult CannotRead(ISampleSink& sink, const std::string& reason)
{
    // The sink is aborted before the fault is shown; the result is Refused, not a read failure.
    sink.Abort();
    ReportFault({EFault::SoundCannotRead, {}, reason, {}, EMessageIcon::Stop});
    return EExportResult::Refused;
}

// Runs fn with this thread's messages caught, and gives the first as strError: the functions
// that answer with an error text show nothing.
template <typename Fn>
bool Quietly(std::string& strError, Fn fn)
{
    std::string first;
    bool ok = false;
    {
        // Only the first message is kept, with the fault's own text where the message has none;
        // the scope ends before strError is set, and a success leaves strError untouched even
        // where messages came.
        CMessageScope scope([&](const CMessage& m) {
            if (first.empty())
                first = m.strText.empty() ? SoundFaultText(m.fault) : m.strText;
        });
        ok = fn();
    }
    if (!ok)
        strError = first.empty() ? "failed" : first;
    return ok;
}

}  // namespace

CCArrayFormat FilteredArrayFormat(const CSoundInfo& info, const std::string& path, const CFilteredOptions& options,
                            const std::string& name)
{
    CCArrayFormat f;
    f.strName = name;
    f.strSource = BaseName(path);
    f.nSourceRate = info.nSampleRate;
    f.nSourceChannels = info.nChannels;
    f.nSourceBits = info.nBits;
    f.nSourceSamples = info.nFrames;
    f.nTargetRate = options.nTargetRate;
    f.eFormat = options.eFormat;
    f.bPlayer = true;
    return f;
}

bool ProbeSound(const std::string& path, CSoundInfo& info, std::string& strError, CSoundStamp* stamp,
                CSourceProblem* problem)
{
    const std::unique_ptr<ISoundSource> source = OpenSoundFile(path, strError, problem);
    if (!source)
        return false;
    info = source->Describe();
    if (stamp)
        *stamp = source->Stamp();
    return true;
}

EExportResult ConvertFiltered(const std::string& path, const CFilteredOptions& options, ISampleSink& sink,
                        const ExportProgress& progress, const CSoundStamp* probed, CLevelReport* level)
{
    std::string error;
    const std::unique_ptr<ISoundSource> source = OpenSoundFile(path, error);
    if (!source)
        return CannotRead(sink, error);
    // A source that opened but whose stamp differs from the probe's is refused as changed, as a
    // read failure, before any decoding.
    if (probed && source->Stamp() != *probed) {
        sink.Abort();
        ReportFault({EFault::SoundChanged, {}, {}, {}, EMessageIcon::Stop});
        return EExportResult::ReadFailed;
    }
    return Convert(*source, options, sink, progress, level);
}

EExportResult ConvertFiltered(const std::uint8_t* data, std::size_t size, const CFilteredOptions& options, ISampleSink& sink,
                        const ExportProgress& progress)
{
    std::string error;
    const std::unique_ptr<ISoundSource> source = OpenSoundMemory(data, size, error);
    if (!source)
        return CannotRead(sink, error);
    return Convert(*source, options, sink, progress);
}

bool FilteredSampleCount(const std::string& path, const CFilteredOptions& options, std::uint64_t& count,
                   std::string& strError)
{
    const std::unique_ptr<ISoundSource> source = OpenSoundFile(path, strError);
    if (!source)
        return false;
    return Quietly(strError, [&] {
        CFilteredConversion conversion(*source, options, {});
        if (!conversion.Check().Ok())
            return false;
        // Without trimming the count is the resampled length of the frames, where the file
        // declares them exactly; otherwise the first pass finds it.
        if (!options.bTrimSilence && source->FramesExact()) {
            count = ResampledCount(static_cast<std::uint64_t>(std::max<std::int64_t>(source->DeclaredFrames(), 0)),
                                   source->Rate(), options.nTargetRate);
            return true;
        }
        // Learn with no kept signal measures without holding the samples.
        if (!conversion.Learn(nullptr).Ok())
            return false;
        count = conversion.SampleCount();
        return true;
    });
}

bool FilteredLevel(const std::string& path, const CFilteredOptions& options, CLevelReport& level, std::string& strError)
{
    const std::unique_ptr<ISoundSource> source = OpenSoundFile(path, strError);
    if (!source)
        return false;
    return Quietly(strError, [&] {
        CFilteredConversion conversion(*source, options, {});
        if (!conversion.Check().Ok() || !conversion.Learn(nullptr).Ok())
            return false;
        level = conversion.Level();
        return true;
    });
}

bool ReadSourceMono(const std::string& path, EChannelChoice channel,
                    const std::function<bool(const float* samples, std::size_t count)>& block,
                    std::string& strError)
{
    const std::unique_ptr<ISoundSource> source = OpenSoundFile(path, strError);
    if (!source)
        return false;
    return Quietly(strError, [&] {
        // Default options but for the channel: only the conversion's check and decode are run.
        CFilteredOptions options;
        options.eChannel = channel;
        CFilteredConversion conversion(*source, options, {});
        if (!conversion.Check().Ok())
            return false;
        std::uint64_t frames = 0;
        const CStep r = conversion.Decode(block, frames);
        // A Cancelled result counts as success, so a stop asked for is not reported as an error;
        // the frame count is not used.
        return r.Ok() || r.eResult == EExportResult::Cancelled;
    });
}

}  // namespace quavel
