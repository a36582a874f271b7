#include "filtered/Conversion.h"

#include "filtered/Quantise.h"
#include "base/Maths.h"
#include "base/Message.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

// The chain of each pass:
//
//   learn:  (decode, channel) -> resample -> analyser -> loudness -> the kept signal
//   write:  (decode, channel) -> resample -> length -> shape -> limit -> quantise -> encode -> the sink
//           or the kept signal replayed ->  length -> shape -> limit -> quantise -> encode -> the sink
//
// The loudness meter and the limiter pass their blocks on untouched unless the level asks for
// them (ELevel::Loudness, ELevel::Limit).
//
// The decoder and the channel stage run ahead on a thread of their own (CDecodeAhead); the rest
// is one CStageChain on the caller's thread, linked in Learn and in CWriteStages::Link.

namespace quavel {

// The encoder's bytes into the output, which it begins with the stream's header; remembers how
// the output failed, so that a stopped chain tells a refusal or a failed write from a cancel.
class CByteBlocks final : public IBlockSink<std::uint8_t> {
public:
    CByteBlocks(ISampleSink& sink, CStreamHeader header) : m_sink(sink), m_header(std::move(header)) {}
    // The output begun with the decoder starting at start; false when it refused.
    bool Begin(CCodecState start)
    {
        m_header.start = start;
        m_eResult = m_sink.Begin(m_header);
        return !Failed();
    }
    bool Put(const std::uint8_t* bytes, std::size_t count) override
    {
        if (!m_sink.Put(bytes, count))
            m_eResult = EExportResult::WriteFailed;
        return !Failed();
    }
    bool Failed() const { return m_eResult != EExportResult::Written; }
    EExportResult Result() const { return m_eResult; }

private:
    ISampleSink& m_sink;
    CStreamHeader m_header;
    EExportResult m_eResult = EExportResult::Written;
};

namespace {

// The gain never raises the source's own peak by more than 40 dB: a sound the filter takes away
// (a tone above the new band) would otherwise have its faint remnant blown up to full scale.
constexpr double kMaxRise = 0.01;

// A loudness target raises the sound at most 20 dB over its peak's full scale: a sound that is
// mostly silence with a click would otherwise be all limiter.
constexpr double kMaxLoudnessRise = 10.0;

// How many frames an MP3 that states its length may decode fewer than it states. Every intact
// file tried decoded to exactly its stated length through libsndfile 1.2 and mpg123 (ffmpeg
// 5.1 CBR and VBR, and libsndfile's own LAME, at 8000 to 48000 Hz, mono and stereo); two
// frames of MPEG-1 layer III leave room for an encoder that counts its header frame among
// the frames, or trims its delay otherwise. A file cut by less is taken as whole.
constexpr std::uint64_t kStatedLengthSlack = 2 * 1152;

// The end of the first pass: the signal kept where it fits.
class CKeep final : public IBlockSink<float> {
public:
    explicit CKeep(CKeptSignal* kept) : m_pKept(kept) {}
    bool Put(const float* samples, std::size_t count) override
    {
        if (m_pKept)
            m_pKept->Add(samples, count);
        return true;
    }

private:
    CKeptSignal* m_pKept;
};

// The second pass's stages after the resampler, from the options and what the first pass learnt.
struct CWriteStages {
    // chooseStart: the encoder chooses where the decoder starts (the sink writes it down), and
    // the output is begun once that is settled, before the first byte.
    CWriteStages(const CFilteredOptions& options, std::uint64_t count, const CShapeParams& params,
                 const CLimiterParams& limiter, bool chooseStart, CByteBlocks& out)
        : length(count), shape(params), limit(limiter), quantise(options.eFormat, options.eDither),
          encode(options.eFormat, ChosenStart(options.imaSearch, chooseStart),
                 chooseStart ? CEncodeStage::StartFn([&out](CCodecState start) { return out.Begin(start); })
                             : CEncodeStage::StartFn())
    {
    }
    static CImaSearch ChosenStart(CImaSearch search, bool choose)
    {
        search.bChooseStart = choose;
        return search;
    }
    void Link(CStageChain::CEnd<float> from, IBlockSink<std::uint8_t>& out)
    {
        from.Then(length).Then(shape).Then(limit).Then(quantise).Then(encode).End(out);
    }

    CLengthStage length;
    CShapeStage shape;
    CLimiterStage limit;
    CQuantiseStage quantise;
    CEncodeStage encode;
};

CStep ResampleFailed()
{
    return Fail(EExportResult::Refused, EFault::ResampleFailed, "processing failed");
}

}  // namespace

CStep Fail(EExportResult result, EFault fault, const std::string& detail, const std::string& detail2)
{
    ReportFault({fault, {}, detail, detail2, EMessageIcon::Stop});
    return CStep{result};
}

CStep CFilteredConversion::Check() const
{
    if (m_options.nTargetRate < kFilteredMinRate || m_options.nTargetRate > kFilteredMaxRate)
        return Fail(EExportResult::Refused, EFault::SoundTargetRate, std::to_string(m_options.nTargetRate));
    if (m_source.Rate() < 1 || m_source.Channels() < 1)
        return Fail(EExportResult::Refused,
                    EFault::SoundSourceRate, std::to_string(m_source.Rate()));
    return {};
}

CStep CFilteredConversion::Learn(CKeptSignal* kept)
{
    CResampleStage resample;
    if (const CStep r = CreateResampler(resample); !r.Ok())
        return r;
    CAnalyser analyser(TrimLevel());
    if (m_options.eLevel != ELevel::Peak)
        m_pMeter = std::make_unique<CLoudnessMeter>(m_options.nTargetRate);
    CLoudnessStage loudness(m_pMeter.get());
    if (kept) {
        // The count the frames the file declares make (an MP3's estimate is as good a guess).
        const auto declared = static_cast<std::uint64_t>(std::max<std::int64_t>(m_source.DeclaredFrames(), 0));
        const std::uint64_t expected = ResampledCount(declared, m_source.Rate(), m_options.nTargetRate);
        kept->Expect(static_cast<std::size_t>(
            std::min<std::uint64_t>(expected, std::numeric_limits<std::size_t>::max())));
    }
    CKeep keep(kept);
    CStageChain chain;
    chain.Start().Then(resample).Then(analyser).Then(loudness).End(keep);
    if (const CStep r = FlowDecoded(chain, resample, nullptr, m_nFrames); !r.Ok())
        return r;
    if (!chain.Drain())
        return resample.Failed() ? ResampleFailed() : CStep{EExportResult::Cancelled};
    if (EndsEarly()) {
        // libsndfile's INT64_MAX for a length it does not know (a cut Ogg) is no count to show.
        const std::int64_t declared = std::max(m_source.DeclaredFrames(), m_source.StatedFrames());
        return Fail(EExportResult::ReadFailed, EFault::SoundEndsEarly, std::to_string(m_nFrames),
                    declared < std::numeric_limits<std::int64_t>::max() ? std::to_string(declared) : std::string());
    }
    Plan(analyser.Facts());
    return PlanLoop();
}

CSoundLayout CFilteredConversion::Layout() const
{
    CSoundLayout layout;
    layout.nSamples = SampleCount();
    layout.bLoop = m_bLoop;
    layout.nLoopStart = m_nLoopStart;
    layout.nLoopEnd = m_nLoopEnd;
    layout.nCutStart = m_shape.nBegin;
    layout.nFadeSamples = m_shape.nFadeSamples;
    return layout;
}

CStep CFilteredConversion::Write(const CKeptSignal& kept, ISampleSink& sink)
{
    const ESampleFormat format = m_options.eFormat;
    CByteBlocks out(sink, CStreamHeader(BytesForSamples(format, SampleCount()), format, Layout()));
    // Where the encoder chooses the decoder's start, it is settled only some samples in: the
    // outputs are begun then, before the first byte. Else at once, before any is read again.
    const bool chooseStart = sink.TakesCodecStart() && FormatInfo(format).pCodec->HasState();
    if (!chooseStart && !out.Begin({}))
        return CStep{out.Result()};
    CWriteStages stages(m_options, m_nLength, m_shape, m_limiter, chooseStart, out);
    CStageChain chain;
    const CLimiterCounts& counts = stages.limit.Counts();
    // Taken however the pass ends: a failed pass's report is never read.
    struct CTake {
        CLevelReport& level;
        const CLimiterCounts& counts;
        ~CTake()
        {
            level.nAudible = counts.nAudible;
            level.nLimited = counts.nLimited;
            level.nLimitedDeep = counts.nLimitedDeep;
        }
    } take{m_level, counts};
    if (kept.Kept()) {
        stages.Link(chain.Start(), out);
        return Replay(kept, chain, out);
    }
    std::string error;
    if (!m_source.Reopen(error))
        return Fail(EExportResult::ReadFailed, EFault::SoundChanged);
    CResampleStage resample;
    if (const CStep r = CreateResampler(resample); !r.Ok())
        return r;
    stages.Link(chain.Start().Then(resample), out);
    std::uint64_t frames = 0;
    if (const CStep r = FlowDecoded(chain, resample, &out, frames); !r.Ok())
        return r;
    if (frames != m_nFrames)
        return Fail(EExportResult::ReadFailed, EFault::SoundChanged);
    if (!chain.Drain())
        return resample.Failed() ? ResampleFailed() : CStep{out.Failed() ? out.Result() : EExportResult::WriteFailed};
    return {};
}

CStep CFilteredConversion::Replay(const CKeptSignal& kept, CStageChain& chain, const CByteBlocks& out)
{
    // The kept samples stand for the frames in proportion.
    const std::uint64_t from = m_nDone, keptCount = std::max<std::uint64_t>(kept.Count(), 1);
    std::uint64_t replayed = 0;
    const bool flowed = kept.Replay([&](const float* samples, std::size_t count) {
        replayed += count;
        return chain.Put(samples, count) && Progress(from + m_nFrames * replayed / keptCount - m_nDone);
    });
    if (!flowed || !chain.Drain())
        return CStep{out.Failed() ? out.Result() : EExportResult::Cancelled};
    return {};
}

CStep CFilteredConversion::Decode(const std::function<bool(const float* samples, std::size_t count)>& next,
                            std::uint64_t& frames)
{
    CChannelStage channel(m_source.Channels(), m_options.eChannel, !m_source.IntegerSamples());
    CDecodeAhead ahead(m_source, channel, m_source.BlockFrames());
    const CDecodeAhead::EEnd end =
        ahead.Run([&](const float* samples, std::size_t count) { return next(samples, count) && Progress(count); });
    frames = ahead.Frames();
    m_fSourcePeak = std::max(m_fSourcePeak, channel.Peak());
    // Checked once the file is read, not only where the read went wrong: bytes rewritten under
    // the decoder still decode, into a sound that is neither the old one nor the new.
    if (end != CDecodeAhead::EEnd::Stopped && m_source.Changed())
        return Fail(EExportResult::ReadFailed, EFault::SoundChanged);
    switch (end) {
    case CDecodeAhead::EEnd::Done: return {};
    case CDecodeAhead::EEnd::Stopped: return CStep{EExportResult::Cancelled};
    case CDecodeAhead::EEnd::NoMemory: return Fail(EExportResult::NoMemory, EFault::OutOfMemory);
    case CDecodeAhead::EEnd::NotFinite: return NotFinite(channel.NonFiniteFrame());
    case CDecodeAhead::EEnd::ReadFailed: break;
    }
    return Fail(EExportResult::ReadFailed, EFault::SoundDecodeFailed, ahead.Error());
}

// Whether the decode stopped short of the frames the file declares. An MP3 that states its
// length (LengthStated) is held to it within kStatedLengthSlack; one that does not declares a
// guess from its size, often too many (a cover picture in its tag counted as sound), and cannot
// be held to it: cut, it guesses from its cut size.
bool CFilteredConversion::EndsEarly() const
{
    const auto declared = static_cast<std::uint64_t>(std::max<std::int64_t>(m_source.DeclaredFrames(), 0));
    if (const std::int64_t stated = m_source.StatedFrames(); stated >= 0 && m_nFrames < static_cast<std::uint64_t>(stated))
        return true;
    if (m_source.FramesExact())
        return m_nFrames < declared;
    return m_source.LengthStated() && m_nFrames + kStatedLengthSlack < declared;
}

// The frame, and where it lies in seconds, so that it can be found in an editor.
CStep CFilteredConversion::NotFinite(std::uint64_t frame) const
{
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(frame) / m_source.Rate());
    return Fail(EExportResult::Refused, EFault::SoundNotFinite, std::to_string(frame), seconds);
}

float CFilteredConversion::TrimLevel() const
{
    if (!m_options.bTrimSilence || !std::isfinite(m_options.dTrimDb))
        return std::numeric_limits<float>::max();
    return static_cast<float>(Pow(10.0, std::min(m_options.dTrimDb, 0.0) / 20.0));
}

CStep CFilteredConversion::CreateResampler(CResampleStage& resample) const
{
    std::string error;
    if (!resample.Create(m_source.Rate(), m_options.nTargetRate, error))
        return Fail(EExportResult::Refused, EFault::ResampleFailed, error);
    return {};
}

CStep CFilteredConversion::FlowDecoded(CStageChain& chain, const CResampleStage& resample, const CByteBlocks* out,
                                 std::uint64_t& frames)
{
    const CStep r = Decode([&](const float* samples, std::size_t count) { return chain.Put(samples, count); }, frames);
    if (resample.Failed())
        return ResampleFailed();
    if (out && out->Failed())
        return CStep{out->Result()};
    return r;
}

// The length, the kept range, the gain and the fades, from what the first pass learnt.
void CFilteredConversion::Plan(const CSignalFacts& facts)
{
    m_nLength = ResampledCount(m_nFrames, m_source.Rate(), m_options.nTargetRate);
    m_shape.nBegin = 0;
    m_shape.nEnd = m_nLength;
    if (m_options.bTrimSilence) {
        const bool loud = facts.nFirstLoud <= facts.nLastLoud && facts.nFirstLoud < m_nLength;
        m_shape.nBegin = loud ? facts.nFirstLoud : 0;
        m_shape.nEnd = loud ? std::min(facts.nLastLoud + 1, m_nLength) : 0;
    }
    PlanLevel(Gain(facts.fPeak));
    const std::uint64_t kept = m_shape.nEnd - m_shape.nBegin;
    m_shape.nFadeSamples = std::min(FadeSamples(m_options.dFadeMs, m_options.nTargetRate), kept / 2);
}

// In double: a faint sound's gain is past the largest float.
double CFilteredConversion::Gain(float resampledPeak) const
{
    // A sound whose peak is under the smallest normal float is silence: its gain would be
    // unbounded, and what it raised to full scale would be the arithmetic's rounding.
    if (std::max(resampledPeak, m_fSourcePeak) < std::numeric_limits<float>::min())
        return 0;
    // Normalising raises the signal no further than would put the source's own peak 40 dB
    // over full scale: a source whose sound lies above the target's band (a 6 kHz tone at
    // 8000 Hz) keeps its filtered remnant in the noise instead of raising it to full scale.
    const double peak = std::max<double>(resampledPeak, static_cast<double>(m_fSourcePeak) * kMaxRise);
    const double headroom = QuantiseHeadroom(m_options.eFormat, m_options.eDither);
    const double gain = FullScaleSteps(m_options.eFormat);
    if (m_options.bNormalize || peak * gain > headroom)
        return headroom / peak;  // at most 32767 / (FLT_MIN * kMaxRise), some 3e44: finite
    return gain;
}

// The gain and the limiter from the level asked for. peakGain is the gain without them: the
// silence gate stays where it puts the source, however far the level is raised over it.
void CFilteredConversion::PlanLevel(double peakGain)
{
    m_shape.dGain = peakGain;
    const double fullScale = FullScaleSteps(m_options.eFormat);
    m_level.dGainDb = 20.0 * Log10(peakGain / fullScale);
    if (m_options.eLevel == ELevel::Peak)
        return;
    double gain = peakGain;
    m_level.bMeasured = true;
    m_level.dLoudnessLufs = m_pMeter->Integrated();
    if (m_options.eLevel == ELevel::Limit) {
        gain = peakGain * Pow(10.0, m_options.dLimitDb / 20.0);
    } else {
        if (std::isfinite(m_level.dLoudnessLufs))
            gain = std::min(fullScale * Pow(10.0, (m_options.dLoudnessLufs - m_level.dLoudnessLufs) / 20.0),
                            peakGain * kMaxLoudnessRise);
    }
    // Nor any level past the source's own peak raised 40 dB over full scale, as Gain keeps it.
    const double headroom = QuantiseHeadroom(m_options.eFormat, m_options.eDither);
    if (m_fSourcePeak > 0)
        gain = std::min(gain, headroom / (static_cast<double>(m_fSourcePeak) * kMaxRise));
    m_shape.dGain = std::isfinite(gain) ? gain : peakGain;
    m_level.dGainDb = 20.0 * Log10(m_shape.dGain / fullScale);
    m_limiter = LimiterFor(m_options);
    // Half a step at the source's own level, as the quantiser's gate puts it without a level.
    const double raised = peakGain > 0 ? m_shape.dGain / peakGain : 1.0;
    m_limiter.fSilence = static_cast<float>(0.5 * std::max(raised, 1.0));
}

// The loop in samples of the sound written: by hand, or the file's first loop carried to the
// target rate and moved by what trimming cut (dropped where trimming cut all of it). With a
// fade, the samples before the loop's end are crossfaded into those before its start, so
// that LOOP_END - 1 leads into LOOP_START as LOOP_START - 1 does.
CStep CFilteredConversion::PlanLoop()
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
        start = SampleAt(m_options.dLoopStart, m_options.nTargetRate);
        end = std::min(SampleAt(m_options.dLoopEnd, m_options.nTargetRate), count);
    } else if (std::uint64_t first = 0, last = 0; m_source.FirstLoop(first, last)) {
        const std::int32_t in = m_source.Rate();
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
bool CFilteredConversion::Progress(std::uint64_t frames)
{
    if (!m_progress)
        return true;
    const auto declared = static_cast<std::uint64_t>(std::max<std::int64_t>(m_source.DeclaredFrames(), 1));
    m_nDone += frames;
    return m_progress(std::min(m_nDone, 2 * declared), 2 * declared);
}

}  // namespace quavel
