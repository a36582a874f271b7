#include "pipeline/Pipeline.h"

#include "output/BaseName.h"
#include "pipeline/SoundFaults.h"
#include "pipeline/Stages.h"
#include "base/Message.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace quavel {
namespace {

// Normalising and trimming need the whole resampled signal before the first byte, so the
// conversion runs twice: the first pass learns the peak and where the sound starts and ends, the
// second writes. The first keeps up to this many resampled samples (18 MiB: ten minutes at
// 8000 Hz and a second more), so that the second reads nothing again; longer work decodes and
// resamples a second time, in the same blocks, so to the same samples.
constexpr std::size_t kKeptSamples = 601 * 8000;
std::atomic<std::size_t> g_nKeptSampleLimit{kKeptSamples};

// The gain never raises the source's own peak by more than 40 dB: a sound the filter takes away
// (a tone above the new band) would otherwise have its faint remnant blown up to full scale.
constexpr double kMaxRise = 0.01;

// The kept samples, in chunks, so that a short file takes little and nothing is ever copied to
// grow.
class CKeptSignal {
public:
    explicit CKeptSignal(std::size_t limit) : m_nLimit(limit) {}
    // false once the signal no longer fits (or memory refused a chunk): then nothing is kept.
    bool Add(const float* in, std::size_t count)
    {
        if (!m_bKeeping)
            return false;
        if (count > m_nLimit - m_nCount) {
            Drop();
            return false;
        }
        while (count > 0) {
            const std::size_t at = m_nCount % kChunk;
            if (at == 0) {
                // Chunks of one huge page where the system has them: a page fault costs about as
                // much as resampling the samples that fill a small page.
                void* chunk = std::aligned_alloc(kChunkBytes, kChunkBytes);
                if (!chunk) {
                    Drop();
                    return false;
                }
                ::madvise(chunk, kChunkBytes, MADV_HUGEPAGE);
                m_chunks.emplace_back(static_cast<float*>(chunk));
            }
            const std::size_t n = std::min(count, kChunk - at);
            std::copy(in, in + n, m_chunks.back().get() + at);
            in += n;
            count -= n;
            m_nCount += n;
        }
        return true;
    }
    bool Kept() const { return m_bKeeping; }
    std::size_t Count() const { return m_nCount; }
    bool Replay(const SampleBlockFn& next) const
    {
        for (std::size_t c = 0; c < m_chunks.size(); ++c)
            if (!next(m_chunks[c].get(), std::min(kChunk, m_nCount - c * kChunk)))
                return false;
        return true;
    }

private:
    void Drop()
    {
        m_chunks.clear();
        m_chunks.shrink_to_fit();
        m_bKeeping = false;
    }

    struct CFree {
        void operator()(float* p) const { std::free(p); }
    };
    static constexpr std::size_t kChunkBytes = 2u << 20;
    static constexpr std::size_t kChunk = kChunkBytes / sizeof(float);
    std::size_t m_nLimit;
    std::size_t m_nCount = 0;
    bool m_bKeeping = true;
    std::vector<std::unique_ptr<float[], CFree>> m_chunks;
};

// The decoder and the channel stage, a few blocks ahead of their use on a thread of their own,
// so that decoding and resampling share the two cores. The blocks come out in order, in the same
// sizes, whatever the timing, so the output never depends on it. The thread shows no messages
// (they belong to the caller's thread): it leaves its error for Run to report.
class CDecodeAhead {
public:
    enum class EEnd { Done, Stopped, ReadFailed, NoMemory };

    CDecodeAhead(CSoundSource& source, CChannelStage& channel, std::size_t blockFrames)
        : m_source(source), m_channel(channel), m_nBlockFrames(blockFrames)
    {
    }

    // Hands every block to take on this thread; take returns false to stop.
    EEnd Run(const SampleBlockFn& take)
    {
        try {
            m_interleaved.resize(m_nBlockFrames * static_cast<std::size_t>(m_source.Info().channels));
            for (auto& slot : m_slots)
                slot.samples.resize(m_nBlockFrames);
        } catch (const std::bad_alloc&) {
            return EEnd::NoMemory;
        }
        std::thread producer;
        try {
            producer = std::thread([this] { Produce(); });
        } catch (const std::system_error&) {
            return EEnd::NoMemory;
        }
        bool bStopped = false;
        for (;;) {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [&] { return m_nMade > m_nTaken || m_bDone; });
            if (m_nMade == m_nTaken)
                break;
            const CSlot& slot = m_slots[m_nTaken % kSlots];
            lock.unlock();
            // The slot is ours until m_nTaken moves past it.
            const bool go = take(slot.samples.data(), slot.nCount);
            lock.lock();
            ++m_nTaken;
            m_bStop = !go;
            m_free.notify_one();
            if (!go) {
                bStopped = true;
                break;
            }
        }
        producer.join();
        if (bStopped)
            return EEnd::Stopped;
        return m_bFailed ? EEnd::ReadFailed : EEnd::Done;
    }

    std::uint64_t Frames() const { return m_nFrames; }
    const std::string& Error() const { return m_strError; }

private:
    void Produce()
    {
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                m_free.wait(lock, [&] { return m_nMade - m_nTaken < kSlots || m_bStop; });
                if (m_bStop)
                    break;
            }
            CSlot& slot = m_slots[m_nMade % kSlots];
            const std::int64_t n =
                m_source.Read(m_interleaved.data(), static_cast<std::int64_t>(m_nBlockFrames), m_strError);
            if (n <= 0) {
                m_bFailed = n < 0;
                break;
            }
            m_channel.Run(m_interleaved.data(), static_cast<std::size_t>(n), slot.samples.data());
            slot.nCount = static_cast<std::size_t>(n);
            m_nFrames += static_cast<std::uint64_t>(n);
            std::lock_guard lock(m_mutex);
            ++m_nMade;
            m_ready.notify_one();
        }
        std::lock_guard lock(m_mutex);
        m_bDone = true;
        m_ready.notify_one();
    }

    struct CSlot {
        std::vector<float> samples;
        std::size_t nCount = 0;
    };
    static constexpr std::size_t kSlots = 4;

    CSoundSource& m_source;
    CChannelStage& m_channel;
    std::size_t m_nBlockFrames;
    std::vector<float> m_interleaved;
    CSlot m_slots[kSlots];
    std::mutex m_mutex;
    std::condition_variable m_ready, m_free;
    std::uint64_t m_nMade = 0, m_nTaken = 0;  // blocks
    bool m_bDone = false, m_bStop = false;
    // Written by the thread before it ends, read after the join.
    bool m_bFailed = false;
    std::uint64_t m_nFrames = 0;
    std::string m_strError;
};

// The outcome of a step that can fail: the result to return, its message already shown.
struct CStep {
    EExportResult eResult = EExportResult::Written;
    bool Ok() const { return eResult == EExportResult::Written; }
};

CStep Fail(EExportResult result, EFault fault, const std::string& detail = {}, const std::string& detail2 = {})
{
    ReportFault({fault, {}, detail, detail2, EMessageIcon::Stop});
    return CStep{result};
}

// One conversion of one source: the chain assembled from the options, run once to learn the
// signal and once to write it.
class CHqConversion {
public:
    CHqConversion(CSoundSource& source, const CHqOptions& options, const ExportProgress& progress)
        : m_source(source), m_options(options), m_progress(progress)
    {
    }

    // The source's rate and the target checked. Shows the message.
    CStep Check() const
    {
        if (m_options.nTargetRate < kHqMinRate || m_options.nTargetRate > kHqMaxRate)
            return Fail(EExportResult::Refused, EFault::SoundTargetRate, std::to_string(m_options.nTargetRate));
        if (m_source.Info().samplerate < 1 || m_source.Info().channels < 1)
            return Fail(EExportResult::Refused, EFault::SoundSourceRate, std::to_string(m_source.Info().samplerate));
        return {};
    }

    // The first pass: the facts of the resampled signal, and the signal itself where it fits.
    CStep Learn(CKeptSignal* kept)
    {
        CAnalyser analyser(TrimLevel());
        const CStep r = DecodeAndResample([&](const float* s, std::size_t n) {
            analyser.Run(s, n);
            if (kept)
                kept->Add(s, n);
            return true;
        }, m_nFrames);
        if (!r.Ok())
            return r;
        if (m_source.FramesExact() && m_nFrames < static_cast<std::uint64_t>(std::max<sf_count_t>(m_source.Info().frames, 0)))
            return Fail(EExportResult::ReadFailed, EFault::SoundEndsEarly, std::to_string(m_nFrames),
                        std::to_string(m_source.Info().frames));
        Plan(analyser.Facts());
        return PlanLoop();
    }

    std::uint64_t SampleCount() const { return m_shape.nEnd - m_shape.nBegin; }

    CSoundLayout Layout() const
    {
        CSoundLayout layout;
        layout.nSamples = SampleCount();
        layout.bLoop = m_bLoop;
        layout.nLoopStart = m_nLoopStart;
        layout.nLoopEnd = m_nLoopEnd;
        return layout;
    }

    // The second pass, into the sink that has been told the count.
    CStep Write(const CKeptSignal& kept, ISampleSink& sink)
    {
        CLengthStage length(m_nLength);
        CShapeStage shape(m_shape);
        CEncodeStage encode(m_options.eFormat, m_options.eDither, m_options.imaSearch);
        std::vector<std::uint8_t> bytes;
        bool bWriteFailed = false;
        const SampleBlockFn toSink = [&](const float* s, std::size_t n) {
            bytes.clear();
            encode.Run(s, n, bytes);
            bWriteFailed = !sink.Put(bytes.data(), bytes.size());
            return !bWriteFailed;
        };
        // What the coder still holds, after the last sample.
        const auto finish = [&] {
            bytes.clear();
            encode.Finish(bytes);
            return bytes.empty() || sink.Put(bytes.data(), bytes.size());
        };
        const SampleBlockFn toShape = [&](const float* s, std::size_t n) { return shape.Flow(s, n, toSink); };
        const SampleBlockFn toLength = [&](const float* s, std::size_t n) { return length.Flow(s, n, toShape); };
        if (kept.Kept()) {
            // The kept samples stand for the frames in proportion.
            const std::uint64_t from = m_nDone, keptCount = std::max<std::uint64_t>(kept.Count(), 1);
            std::uint64_t replayed = 0;
            const SampleBlockFn replay = [&](const float* s, std::size_t n) {
                replayed += n;
                return toLength(s, n) && Progress(from + m_nFrames * replayed / keptCount - m_nDone);
            };
            if (!kept.Replay(replay) || !length.Drain(toShape))
                return CStep{bWriteFailed ? EExportResult::WriteFailed : EExportResult::Cancelled};
            return finish() ? CStep{} : CStep{EExportResult::WriteFailed};
        }
        std::string error;
        if (!m_source.Reopen(error))
            return Fail(EExportResult::ReadFailed, EFault::SoundChanged);
        std::uint64_t frames = 0;
        const CStep r = DecodeAndResample(toLength, frames);
        if (bWriteFailed)
            return CStep{EExportResult::WriteFailed};
        if (!r.Ok())
            return r;
        if (frames != m_nFrames)
            return Fail(EExportResult::ReadFailed, EFault::SoundChanged);
        if (!length.Drain(toShape) || !finish())
            return CStep{EExportResult::WriteFailed};
        return {};
    }

    // Every mono sample of the source, before resampling, to next, decoded a few blocks ahead on
    // a thread of its own.
    CStep Decode(const SampleBlockFn& next, std::uint64_t& frames)
    {
        const auto channels = static_cast<std::size_t>(m_source.Info().channels);
        CChannelStage channel(m_source.Info().channels, m_options.eChannel, !m_source.IntegerSamples());
        CDecodeAhead ahead(m_source, channel, std::max<std::size_t>(kBlockSamples / channels, 1));
        bool bStopped = false;
        const CDecodeAhead::EEnd end = ahead.Run([&](const float* s, std::size_t n) {
            bStopped = !next(s, n) || !Progress(n);
            return !bStopped;
        });
        frames = ahead.Frames();
        m_fSourcePeak = std::max(m_fSourcePeak, channel.Peak());
        switch (end) {
        case CDecodeAhead::EEnd::Done: return {};
        case CDecodeAhead::EEnd::Stopped: return CStep{EExportResult::Cancelled};
        case CDecodeAhead::EEnd::NoMemory: return Fail(EExportResult::NoMemory, EFault::OutOfMemory);
        case CDecodeAhead::EEnd::ReadFailed: break;
        }
        return Fail(EExportResult::ReadFailed, EFault::SoundDecodeFailed, ahead.Error());
    }

private:
    float TrimLevel() const
    {
        if (!m_options.bTrimSilence || !std::isfinite(m_options.dTrimDb))
            return std::numeric_limits<float>::max();
        return static_cast<float>(std::pow(10.0, std::min(m_options.dTrimDb, 0.0) / 20.0));
    }

    CStep DecodeAndResample(const SampleBlockFn& next, std::uint64_t& frames)
    {
        CResampleStage resample;
        std::string error;
        if (!resample.Create(m_source.Info().samplerate, m_options.nTargetRate, error))
            return Fail(EExportResult::Refused, EFault::ResampleFailed, error);
        bool bResampleFailed = false, bStopped = false;
        const SampleBlockFn guarded = [&](const float* s, std::size_t n) {
            bStopped = !next(s, n);
            return !bStopped;
        };
        const CStep r = Decode([&](const float* s, std::size_t n) {
            if (resample.Flow(s, n, guarded))
                return true;
            bResampleFailed = !bStopped;
            return false;
        }, frames);
        if (bResampleFailed)
            return Fail(EExportResult::Refused, EFault::ResampleFailed, "processing failed");
        if (!r.Ok())
            return r;
        if (!resample.Drain(guarded))
            return bStopped ? CStep{EExportResult::Cancelled}
                            : Fail(EExportResult::Refused, EFault::ResampleFailed, "processing failed");
        return {};
    }

    // The length, the kept range, the gain and the fades, from what the first pass learnt.
    void Plan(const CSignalFacts& facts)
    {
        m_nLength = ResampledCount(m_nFrames, m_source.Info().samplerate, m_options.nTargetRate);
        m_shape.nBegin = 0;
        m_shape.nEnd = m_nLength;
        if (m_options.bTrimSilence) {
            const bool loud = facts.nFirstLoud <= facts.nLastLoud && facts.nFirstLoud < m_nLength;
            m_shape.nBegin = loud ? facts.nFirstLoud : 0;
            m_shape.nEnd = loud ? std::min(facts.nLastLoud + 1, m_nLength) : 0;
        }
        // Normalising raises the signal no further than would put the source's own peak 40 dB
        // over full scale: a source whose sound lies above the target's band (a 6 kHz tone at
        // 8000 Hz) keeps its filtered remnant in the noise instead of raising it to full scale.
        const double peak = std::max<double>(facts.fPeak, m_fSourcePeak * kMaxRise);
        const double headroom = QuantiseHeadroom(m_options.eFormat, m_options.eDither);
        double gain = FullScaleSteps(m_options.eFormat);
        if (peak > 0 && (m_options.bNormalize || peak * gain > headroom))
            gain = headroom / peak;
        m_shape.fGain = static_cast<float>(gain);
        const double fade = m_options.dFadeMs * m_options.nTargetRate / 1000.0;
        const std::uint64_t kept = m_shape.nEnd - m_shape.nBegin;
        m_shape.nFadeSamples =
            std::isfinite(fade) && fade > 0 ? std::min<std::uint64_t>(static_cast<std::uint64_t>(
                                                                           std::min(fade, 1e15) + 0.5),
                                                                       kept / 2)
                                            : 0;
    }

    // The loop in samples of the sound written: by hand, or the file's first loop carried to the
    // target rate and moved by what trimming cut (dropped where trimming cut all of it). With a
    // fade, the samples before the loop's end are crossfaded into those before its start, so
    // that LOOP_END - 1 leads into LOOP_START as LOOP_START - 1 does.
    CStep PlanLoop()
    {
        const std::uint64_t count = SampleCount();
        const double rate = m_options.nTargetRate;
        std::uint64_t start = 0, end = 0;
        if (m_options.bLoop) {
            const double a = m_options.dLoopStart * rate, b = m_options.dLoopEnd * rate;
            if (!(a >= 0 && a < b && b <= static_cast<double>(count) + 0.5)) {
                char shown[3][32];
                std::snprintf(shown[0], sizeof shown[0], "%g", m_options.dLoopStart);
                std::snprintf(shown[1], sizeof shown[1], "%g", m_options.dLoopEnd);
                std::snprintf(shown[2], sizeof shown[2], "%.3f", static_cast<double>(count) / rate);
                return Fail(EExportResult::Refused, EFault::LoopOutside, std::string(shown[0]) + " s to " + shown[1] + " s", shown[2]);
            }
            start = static_cast<std::uint64_t>(a + 0.5);
            end = std::min(static_cast<std::uint64_t>(b + 0.5), count);
        } else if (std::uint64_t first = 0, last = 0; m_source.FirstLoop(first, last)) {
            const std::int32_t in = m_source.Info().samplerate;
            start = std::max(ResampledCount(first, in, m_options.nTargetRate), m_shape.nBegin) - m_shape.nBegin;
            end = std::min(ResampledCount(last, in, m_options.nTargetRate), m_shape.nEnd);
            end = end > m_shape.nBegin ? end - m_shape.nBegin : 0;
        }
        m_bLoop = start < end;
        if (!m_bLoop)
            return {};
        m_nLoopStart = start;
        m_nLoopEnd = end;
        m_shape.nSeamSamples = std::min({m_shape.nFadeSamples, start, end - start});
        m_shape.nSeamEnd = m_shape.nBegin + end;
        m_shape.nSeamShift = end - start;
        return {};
    }

    // Both passes count as the work: twice the frames the file declares.
    bool Progress(std::uint64_t frames)
    {
        if (!m_progress)
            return true;
        const auto declared = static_cast<std::uint64_t>(std::max<sf_count_t>(m_source.Info().frames, 1));
        m_nDone += frames;
        return m_progress(std::min(m_nDone, 2 * declared), 2 * declared);
    }

    CSoundSource& m_source;
    const CHqOptions& m_options;
    ExportProgress m_progress;  // a copy: callers may hand a temporary
    std::uint64_t m_nFrames = 0;
    std::uint64_t m_nLength = 0;
    std::uint64_t m_nDone = 0;
    float m_fSourcePeak = 0;  // of the mono signal before resampling
    CShapeParams m_shape;
    bool m_bLoop = false;
    std::uint64_t m_nLoopStart = 0, m_nLoopEnd = 0;
};

EExportResult Convert(CSoundSource& source, const CHqOptions& options, ISampleSink& sink,
                      const ExportProgress& progress)
{
    CHqConversion conversion(source, options, progress);
    CStep r = conversion.Check();
    std::unique_ptr<CKeptSignal> kept;
    if (r.Ok()) {
        kept = std::make_unique<CKeptSignal>(g_nKeptSampleLimit.load(std::memory_order_relaxed));
        r = conversion.Learn(kept.get());
    }
    if (r.Ok()) {
        sink.Announce(conversion.Layout());
        r.eResult = sink.Begin(BytesForSamples(options.eFormat, conversion.SampleCount()));
        if (r.Ok())
            r = conversion.Write(*kept, sink);
    }
    if (r.Ok() && (!sink.End() || !sink.Commit()))
        r.eResult = EExportResult::WriteFailed;
    if (!r.Ok())
        sink.Abort();
    return r.eResult;
}

EExportResult CannotRead(ISampleSink& sink, const std::string& reason)
{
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

namespace testing {
void SetHqKeptSampleLimit(std::size_t samples)
{
    g_nKeptSampleLimit = samples == std::numeric_limits<std::size_t>::max() ? kKeptSamples : samples;
}
}  // namespace testing

CCArrayFormat HqArrayFormat(const CSoundInfo& info, const std::string& path, const CHqOptions& options,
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

bool ProbeSound(const std::string& path, CSoundInfo& info, std::string& strError)
{
    CSoundSource source;
    if (!source.OpenFile(path, strError))
        return false;
    info = source.Describe();
    return true;
}

EExportResult ConvertHq(const std::string& path, const CHqOptions& options, ISampleSink& sink,
                        const ExportProgress& progress)
{
    CSoundSource source;
    std::string error;
    if (!source.OpenFile(path, error))
        return CannotRead(sink, error);
    return Convert(source, options, sink, progress);
}

EExportResult ConvertHq(const std::uint8_t* data, std::size_t size, const CHqOptions& options, ISampleSink& sink,
                        const ExportProgress& progress)
{
    CSoundSource source;
    std::string error;
    if (!source.OpenMemory(data, size, error))
        return CannotRead(sink, error);
    return Convert(source, options, sink, progress);
}

bool HqSampleCount(const std::string& path, const CHqOptions& options, std::uint64_t& count,
                   std::string& strError)
{
    CSoundSource source;
    if (!source.OpenFile(path, strError))
        return false;
    return Quietly(strError, [&] {
        CHqConversion conversion(source, options, {});
        if (!conversion.Check().Ok())
            return false;
        // Without trimming the count is the resampled length of the frames, where the file
        // declares them exactly; otherwise the first pass finds it.
        if (!options.bTrimSilence && source.FramesExact()) {
            count = ResampledCount(static_cast<std::uint64_t>(std::max<sf_count_t>(source.Info().frames, 0)),
                                   source.Info().samplerate, options.nTargetRate);
            return true;
        }
        if (!conversion.Learn(nullptr).Ok())
            return false;
        count = conversion.SampleCount();
        return true;
    });
}

bool ReadSourceMono(const std::string& path, EChannelChoice channel,
                    const std::function<bool(const float* samples, std::size_t count)>& block,
                    std::string& strError)
{
    CSoundSource source;
    if (!source.OpenFile(path, strError))
        return false;
    return Quietly(strError, [&] {
        CHqOptions options;
        options.eChannel = channel;
        CHqConversion conversion(source, options, {});
        if (!conversion.Check().Ok())
            return false;
        std::uint64_t frames = 0;
        const CStep r = conversion.Decode(block, frames);
        return r.Ok() || r.eResult == EExportResult::Cancelled;
    });
}

}  // namespace quavel
