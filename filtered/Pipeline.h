// The filtered conversion (--hq): any file libsndfile reads, decoded, brought to one channel,
// resampled with libsoxr, shaped (normalised, trimmed, faded), quantised with dither and encoded
// in the chosen sample format, into the same sinks as the exact conversion.
#pragma once

#include "base/Fault.h"
#include "output/CArray.h"
#include "output/Codec.h"
#include "output/SampleFormat.h"
#include "output/SampleSink.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace quavel {

enum class EChannelChoice { Mix, Left, Right };
enum class EDither { Tpdf, None };
// How the level is set: the peak at full scale (or kept, without bNormalize); a loudness target;
// or a fixed gain over the peak's level. The last two go through a look-ahead limiter.
enum class ELevel { Peak, Loudness, Limit };

constexpr std::int32_t kFilteredMinRate = 1000;
constexpr std::int32_t kFilteredMaxRate = 384000;
// Chosen on speech at 8000 Hz u8 (docs/loudness.md): the loudest target and the release that
// keep the samples turned down by more than 3 dB under 2 %.
constexpr double kDefaultLoudnessLufs = -13.0;
constexpr double kDefaultReleaseMs = 10.0;

struct CFilteredOptions {
    std::int32_t nTargetRate = 8000;  // kFilteredMinRate to kFilteredMaxRate
    EChannelChoice eChannel = EChannelChoice::Mix;
    EDither eDither = EDither::Tpdf;
    bool bNormalize = true;
    bool bTrimSilence = false;
    double dTrimDb = -60.0;  // with bTrimSilence: the level in dBFS below which the ends are cut
    double dFadeMs = 0.0;    // fade in and out over this long; 0: none
    ESampleFormat eFormat = ESampleFormat::U8;
    CImaSearch imaSearch;  // how far the ima4 encoder looks ahead
    ELevel eLevel = ELevel::Peak;
    double dLoudnessLufs = kDefaultLoudnessLufs;  // with ELevel::Loudness: the integrated loudness aimed at
    double dLimitDb = 0;  // with ELevel::Limit: the gain over the level bNormalize gives
    double dReleaseMs = kDefaultReleaseMs;  // the limiter's release
    // A loop set by hand, in seconds of the sound as written (after trimming), start < end; it
    // wins over the file's own (a WAV's smpl chunk). With dFadeMs the seam is crossfaded.
    bool bLoop = false;
    double dLoopStart = 0.0;
    double dLoopEnd = 0.0;
};

// A time in seconds as the sample it falls on at rate, rounded: where a loop starts and ends.
std::uint64_t SampleAt(double seconds, std::int32_t rate);
// The samples a fade of ms milliseconds takes at rate, rounded.
std::uint64_t FadeSamples(double ms, std::int32_t rate);
// The option of these that asks for something yet rounds to no sample at the target rate ("loop":
// its start and end round to one sample; "fade": shorter than half a sample); empty: none.
std::string OptionRoundingToNothing(const CFilteredOptions& options);

// The level a conversion set, and what its limiter did (ELevel::Loudness and Limit).
struct CLevelReport {
    double dLoudnessLufs = 0;  // of the resampled sound before the gain; -infinity: none measured
    bool bMeasured = false;    // ELevel::Loudness and Limit measure; Peak does not
    double dGainDb = 0;        // the gain over the source's own level; -infinity: silence
    std::uint64_t nAudible = 0;  // samples the dither's gate lets through
    std::uint64_t nLimited = 0;  // of them, turned down by 0.1 dB or more
    std::uint64_t nLimitedDeep = 0;  // by more than 3 dB
};

// Which file, and as it was when opened: a conversion refuses a file no longer so.
struct CSoundStamp {
    std::uint64_t nDevice = 0;
    std::uint64_t nInode = 0;
    std::uint64_t nSize = 0;
    std::int64_t nModifiedSec = 0;
    std::int64_t nModifiedNsec = 0;
    bool operator==(const CSoundStamp&) const = default;
};

// What libsndfile reports of a file.
struct CSoundInfo {
    std::string strFormat;  // container and encoding: "WAV, 16-bit PCM", "FLAC, 24-bit", "MP3"
    std::int32_t nSampleRate = 0;
    std::int32_t nChannels = 0;
    std::int32_t nBits = 0;     // bits a sample where the encoding has a width (PCM, float, µ-law); else 0
    std::uint64_t nFrames = 0;  // per channel; an MP3's is libsndfile's estimate
};

// Reads a file's format, and where asked which file it was, as it was. false with strError
// holding libsndfile's reason and, where asked, problem what is known of the file; nothing is shown.
bool ProbeSound(const std::string& path, CSoundInfo& info, std::string& strError, CSoundStamp* stamp = nullptr,
                CSourceProblem* problem = nullptr);

// The conversion of path into sink. Failures are shown through QuavelMessageBox in English,
// without the file's name (the caller names the file), and nothing is written. With probed (the
// stamp ProbeSound gave), a file that is no longer the one probed is refused as changed.
// With level, what the level and the limiter came to.
EExportResult ConvertFiltered(const std::string& path, const CFilteredOptions& options, ISampleSink& sink,
                        const ExportProgress& progress = {}, const CSoundStamp* probed = nullptr,
                        CLevelReport* level = nullptr);

// The same over a file's bytes in memory (the fuzz target, tests).
EExportResult ConvertFiltered(const std::uint8_t* data, std::size_t size, const CFilteredOptions& options, ISampleSink& sink,
                        const ExportProgress& progress = {});

// The loudness measured and the gain the options give, from the first pass alone (the limiter's
// counts stay 0). false with strError when the file cannot be read.
bool FilteredLevel(const std::string& path, const CFilteredOptions& options, CLevelReport& level, std::string& strError);

// How many samples ConvertFiltered writes for path with these options (records: this times the
// format's bytes a sample). false with strError when the file cannot be read.
bool FilteredSampleCount(const std::string& path, const CFilteredOptions& options, std::uint64_t& count,
                   std::string& strError);

// The source as one channel of float samples (the channel choice applied, before resampling),
// handed to block a block at a time; block returns false to stop. false with strError when the
// file cannot be read. For the window's waveform and playback of the source.
bool ReadSourceMono(const std::string& path, EChannelChoice channel,
                    const std::function<bool(const float* samples, std::size_t count)>& block,
                    std::string& strError);

// The C header's facts for a file converted with these options (its type follows eFormat).
CCArrayFormat FilteredArrayFormat(const CSoundInfo& info, const std::string& path, const CFilteredOptions& options,
                            const std::string& name);

}  // namespace quavel
