// Arbitrary bytes through the filtered conversion (libsndfile reads far more than WAV), once an
// input, with options the input picks. Whatever the bytes, it writes exactly the count it
// announced, in the layout it announced (a loop inside the sound), into its C header and its
// preview WAV, or it stops with a result that says why; u8 and s8 hold the same samples.
#include "FuzzCheck.h"

#include "base/KeptSamples.h"
#include "exact/Arithmetic.h"
#include "output/CArray.h"
#include "output/SampleFormat.h"
#include "filtered/Pipeline.h"
#include "convert/Readout.h"
#include "filtered/Decode.h"
#include "filtered/SndfileSource.h"
#include "base/KeptSamples.h"
#include "base/Message.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace quavel;
using fuzz::Fault;

// One input decodes about this many source frames at most (the progress cancels the rest; both
// passes count, and it is asked after each block of kBlockSamples) and writes this many samples
// at most (an input whose rates would make more is left out), so that one input stays a few
// milliseconds: a header may declare hours, and 1000 Hz stepped to 384000 Hz is 384 samples a
// frame.
constexpr std::uint64_t kMaxFrames = 1u << 14;
constexpr double kMaxSamples = 1u << 15;

// The options an input picks from its hash: a small set of each, so that every one is met often.
CFilteredOptions PickOptions(std::uint32_t hash, const SF_INFO& info)
{
    CFilteredOptions options;
    const std::int32_t rates[] = {8000, 22050, 44100, kFilteredMinRate, kFilteredMaxRate, info.samplerate};
    options.nTargetRate = rates[hash % std::size(rates)];
    hash /= std::size(rates);
    const ESampleFormat formats[] = {ESampleFormat::U8, ESampleFormat::S8, ESampleFormat::S16, ESampleFormat::Ulaw,
                                     ESampleFormat::Ima4};
    options.eFormat = formats[hash % std::size(formats)];
    hash /= std::size(formats);
    options.eChannel = static_cast<EChannelChoice>(hash % 3);
    hash /= 3;
    options.eDither = hash & 1 ? EDither::None : EDither::Tpdf;
    options.bNormalize = (hash & 2) == 0;
    options.bTrimSilence = (hash & 4) != 0;
    options.dTrimDb = hash & 8 ? -20 : -60;
    const double fades[] = {0, 5, 3600000};
    options.dFadeMs = fades[(hash >> 4) % std::size(fades)];
    // A loop by hand, in eighths of the source's length: inside the sound, or past its end.
    options.bLoop = (hash & (1u << 6)) != 0;
    const double seconds = info.samplerate > 0 ? static_cast<double>(std::max<sf_count_t>(info.frames, 0)) / info.samplerate : 0;
    const std::uint32_t from = (hash >> 7) % 8, to = from + 1 + (hash >> 10) % 9;
    options.dLoopStart = seconds * from / 8;
    options.dLoopEnd = std::max(seconds * to / 8, options.dLoopStart + 0.001);
    return options;
}

// The frames a conversion decodes at most: the file's, or as many as it takes the progress to
// cancel.
double FramesDecoded(const SF_INFO& info)
{
    const auto block = static_cast<double>(std::max<std::size_t>(kBlockSamples / static_cast<std::size_t>(info.channels), 1));
    return std::min(static_cast<double>(std::max<sf_count_t>(info.frames, 0)), 2.0 * kMaxFrames + block);
}

// The conversion once more into a bare sink; it must write again.
std::vector<std::uint8_t> ConvertAgain(const std::uint8_t* data, std::size_t size, const CFilteredOptions& options,
                                       const ExportProgress& progress)
{
    fuzz::CPromiseSink sink;
    if (ConvertFiltered(data, size, options, sink, progress) != EExportResult::Written)
        Fault("a second run of the filtered conversion", 0, 0);
    return sink.Bytes();
}

// What the conversion announced and wrote, against each other and against its preview WAV.
void CheckWritten(const fuzz::CPromiseSink& kept, const CFilteredOptions& options, const std::string* wav)
{
    const CSoundLayout& layout = kept.Layout();
    if (!kept.Announced() || BytesForSamples(options.eFormat, layout.nSamples) != kept.Promised())
        Fault("bytes announced against the samples announced", kept.Promised(), layout.nSamples);
    if (layout.bLoop && !(layout.nLoopStart < layout.nLoopEnd && layout.nLoopEnd <= layout.nSamples))
        Fault("a loop outside the sound", layout.nLoopEnd, layout.nSamples);
    if (!wav)
        return;
    const bool wide = options.eFormat != ESampleFormat::U8 && options.eFormat != ESampleFormat::S8;
    const std::vector<std::uint8_t> preview = fuzz::PreviewData(*wav, options.nTargetRate, wide ? 16 : 8);
    const std::vector<std::uint8_t>& bytes = kept.Bytes();
    if (options.eFormat == ESampleFormat::Ulaw || options.eFormat == ESampleFormat::Ima4) {
        if (preview.size() != 2 * layout.nSamples)
            Fault("decoded preview length", preview.size(), 2 * layout.nSamples);
        return;
    }
    const std::uint8_t flip = options.eFormat == ESampleFormat::S8 ? 0x80 : 0;
    if (preview.size() != bytes.size())
        Fault("preview length", preview.size(), bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if ((bytes[i] ^ flip) != preview[i])
            Fault("preview sample against the byte written", i, i);
}

}  // namespace

// libvorbis, inside libsndfile, leaks its info block on some broken Ogg streams: not ours to
// mend, and not to stop the search.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:vorbis_info_init\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CMessageScope quiet([](const CMessage&) {});
    const std::uint32_t hash = fuzz::InputHash(data, size);
    CSndfileSource source;
    std::string error;
    if (!source.OpenMemory(data, size, error))
        return 0;
    const SF_INFO& info = source.Info();
    const CSoundInfo sound = source.Describe();
    const CFilteredOptions options = PickOptions(hash, info);
    (void)MakeSoundReadout(sound, size, options.nTargetRate);
    (void)FilteredRateRange().Allows(options.nTargetRate);
    if (info.samplerate >= 1 && info.channels >= 1 &&
        (FramesDecoded(info) * options.nTargetRate / info.samplerate > kMaxSamples ||
         info.samplerate / options.nTargetRate > 1000))
        return 0;

    // One input in eight keeps nothing of the first pass, so that the second decodes and
    // resamples the source again and must meet the same frames.
    testing::SetKeptSampleLimit((hash >> 25) % 8 == 0 ? 1 : SIZE_MAX);
    const ExportProgress progress = [](std::uint64_t done, std::uint64_t) { return done <= 2 * kMaxFrames; };
    fuzz::CPromiseSink kept;
    std::ostringstream header, wav;
    COutputFile headerOut, wavOut;
    headerOut.OpenStream(header, "fuzz.h");
    wavOut.OpenStream(wav, "fuzz-preview.wav");
    CCArraySink array(headerOut, FilteredArrayFormat(sound, "fuzz.wav", options, "fuzz"));
    CPreviewWavSink preview(wavOut, options.nTargetRate);
    CTeeSink headerAndPreview(array, preview);
    CTeeSink all(kept, headerAndPreview);
    const bool bHeader = (hash >> 28) & 1;
    const EExportResult r = ConvertFiltered(data, size, options, bHeader ? static_cast<ISampleSink&>(all) : kept, progress);
    // Memory is plentiful and the sinks never fail but for a count other than announced.
    if (r == EExportResult::WriteFailed || r == EExportResult::OpenFailed || r == EExportResult::NoMemory)
        Fault("filtered conversion result", static_cast<std::uint64_t>(r), 0);
    if (r != EExportResult::Written)
        return 0;
    const std::string previewWav = wav.str();
    CheckWritten(kept, options, bHeader ? &previewWav : nullptr);
    // Half the inputs that pick s8 (one in ten) are converted again as u8: a second run costs
    // as much as the first, whatever the input's size.
    if (options.eFormat == ESampleFormat::S8 && (hash >> 24) % 2 == 0) {
        CFilteredOptions u8 = options;
        u8.eFormat = ESampleFormat::U8;
        const std::vector<std::uint8_t> unsignedBytes = ConvertAgain(data, size, u8, progress);
        if (unsignedBytes.size() != kept.Bytes().size())
            Fault("u8 beside s8", unsignedBytes.size(), kept.Bytes().size());
        for (std::size_t i = 0; i < unsignedBytes.size(); ++i)
            if ((kept.Bytes()[i] ^ 0x80) != unsignedBytes[i])
                Fault("s8 sample against u8", i, i);
    }
    return 0;
}
