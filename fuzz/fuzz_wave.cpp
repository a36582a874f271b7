// Arbitrary bytes through the reader, the read-out and every export into a stream: whatever the
// bytes, the reader opens or refuses, and an export writes well-formed text of exactly the
// length its own arithmetic predicts, or stops with a result that says why. The same bytes go
// through the filtered conversion (libsndfile reads far more than WAV), which writes exactly
// the count it announced or refuses.
#include "export/Arithmetic.h"
#include "output/CArray.h"
#include "export/Export.h"
#include "output/HexText.h"
#include "wave/Message.h"
#include "output/MemorySink.h"
#include "pipeline/Pipeline.h"
#include "pipeline/Decode.h"
#include "wave/WaveFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <vector>

namespace {

using namespace quavel;

// A stereo file of a tiny rate stepped to a high one can rightly make gigabytes of text; past
// this many records an export is left out, so that one input stays a fraction of a second. It
// is still more than one block of text, so the conversion's block writes are crossed.
constexpr double kMaxRecords = 300000;

[[noreturn]] void Fault(const char* what, std::uint64_t got, std::uint64_t want)
{
    std::fprintf(stderr, "fuzz_wave: %s: got %llu, expected %llu\n", what, static_cast<unsigned long long>(got),
                 static_cast<unsigned long long>(want));
    std::abort();
}

// Takes the text as it streams and checks every byte against the record format, without
// keeping it: "0x", two lowercase hex digits, ",", ... and one zero byte at the end. Left out of
// the coverage counters: its comparisons are the harness's, not the code under test.
class CRecordChecker final : public std::streambuf {
public:
    std::uint64_t Bytes() const { return m_nBytes; }
    bool Ended() const { return m_bEnded; }

protected:
    __attribute__((no_sanitize("coverage"))) int_type overflow(int_type ch) override
    {
        if (ch != traits_type::eof())
            Take(static_cast<char>(ch));
        return ch;
    }
    __attribute__((no_sanitize("coverage"))) std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        for (std::streamsize i = 0; i < n; ++i)
            Take(s[i]);
        return n;
    }

private:
    __attribute__((no_sanitize("coverage"))) void Take(char c)
    {
        if (m_bEnded)
            Fault("a byte after the closing zero byte", m_nBytes, m_nBytes - 1);
        const std::uint64_t at = m_nBytes++ % kRecordSize;
        if (at == 0 && c == '\0') {
            m_bEnded = true;
            return;
        }
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        const bool ok = at == 0 ? c == '0' : at == 1 ? c == 'x' : at == 4 ? c == ',' : hex;
        if (!ok)
            Fault("a byte out of the record format at offset", m_nBytes - 1, m_nBytes - 1);
    }

    std::uint64_t m_nBytes = 0;
    bool m_bEnded = false;
};

enum class EExport { Save, Raw, Converted };

// Runs one export into a checking stream. expectedRecords < 0: any count is accepted.
void RunExport(CWaveFile& wf, EExport kind, std::int32_t rate, std::int64_t expectedRecords)
{
    CRecordChecker checker;
    std::ostream stream(&checker);
    CTextOutput out;
    out.OpenStream(stream, "fuzz");
    TargetFormat target;
    target.m_nTargetRate = rate;
    EExportResult r = kind == EExport::Raw         ? ExportRawHex(wf, out)
                      : kind == EExport::Converted ? ExportConverted(wf, rate, out)
                                                   : SaveHexText(wf, target, out);
    if (r == EExportResult::Written) {
        if (!checker.Ended())
            Fault("a written text without its zero byte", checker.Bytes(), checker.Bytes() + 1);
        if (expectedRecords >= 0 && checker.Bytes() != kRecordSize * std::uint64_t(expectedRecords) + 1)
            Fault("text length", checker.Bytes(), kRecordSize * std::uint64_t(expectedRecords) + 1);
    } else if (r != EExportResult::Refused) {
        // Memory is plentiful, the stream never fails and the source is in memory: only a
        // refusal of the format may stop an export here.
        Fault("export result", static_cast<std::uint64_t>(r), static_cast<std::uint64_t>(EExportResult::Refused));
    }
}

// The C header and the preview WAV at once, both told the count before the first byte: a count
// other than the bytes that come fails the export. The preview must read back as a mono 8-bit
// WAV at the target rate holding exactly the bytes the hex text has.
void RunHeaderAndPreview(CWaveFile& wf, std::int32_t rate, std::int64_t expectedRecords)
{
    std::ostringstream header, wav;
    CTextOutput headerOut, wavOut;
    headerOut.OpenStream(header, "fuzz.h");
    wavOut.OpenStream(wav, "fuzz-preview.wav");
    CCArraySink array(headerOut, CArrayFormatFor(wf, rate, "fuzz"));
    CPreviewWavSink preview(wavOut, rate);
    CTeeSink both(array, preview);
    TargetFormat target;
    target.m_nTargetRate = rate;
    const EExportResult r = SaveSamples(wf, target, both);
    if (r == EExportResult::Refused)
        return;
    if (r != EExportResult::Written)
        Fault("header and preview result", static_cast<std::uint64_t>(r), 0);
    const std::string bytes = wav.str();
    CWaveFile back;
    if (back.Open(MakeMemorySource(std::vector<std::uint8_t>(bytes.begin(), bytes.end())), "preview.wav") != 0 ||
        back.m_nChannels != 1 || back.m_nBitsPerSample != 8 || back.m_nSamplesPerSec != rate)
        Fault("a preview WAV that does not read back at its rate", static_cast<std::uint64_t>(back.m_nSamplesPerSec),
              static_cast<std::uint64_t>(rate));
    if (expectedRecords >= 0 && back.m_dwSize != static_cast<std::uint64_t>(expectedRecords))
        Fault("preview length", back.m_dwSize, static_cast<std::uint64_t>(expectedRecords));
}

// A sink that holds the filtered conversion to the count it announced.
class CPromiseSink final : public ISampleSink {
public:
    EExportResult Begin(std::uint64_t count) override
    {
        m_nPromised = count;
        return EExportResult::Written;
    }
    bool Put(const std::uint8_t*, std::size_t count) override
    {
        m_nPut += count;
        return true;
    }
    bool End() override
    {
        if (m_nPut != m_nPromised)
            Fault("filtered conversion bytes", m_nPut, m_nPromised);
        return true;
    }
    bool Commit() override { return true; }
    void Abort() override {}

private:
    std::uint64_t m_nPromised = 0;
    std::uint64_t m_nPut = 0;
};

// The filtered conversion at a rate and in a format the input chooses, where its output stays
// small; u8 and s8 must hold the same samples.
void RunFiltered(const std::uint8_t* data, std::size_t size, std::uint32_t hash)
{
    CSoundSource source;
    std::string error;
    if (!source.OpenMemory(data, size, error))
        return;
    const std::int32_t rates[] = {8000, 1000, 44100, 384000};
    CHqOptions options;
    options.nTargetRate = rates[hash % std::size(rates)];
    const SF_INFO& info = source.Info();
    if (info.samplerate < 1 || info.frames < 0 ||
        static_cast<double>(info.frames) * options.nTargetRate / info.samplerate > kMaxRecords ||
        info.samplerate / options.nTargetRate > 1000)
        return;
    options.bTrimSilence = (hash >> 4) % 2 == 1;
    options.dFadeMs = (hash >> 5) % 2 ? 20 : 0;
    options.eChannel = static_cast<EChannelChoice>((hash >> 6) % 3);
    options.eFormat = (hash >> 8) % 2 ? ESampleFormat::S16 : ESampleFormat::U8;
    CPromiseSink counted;
    const EExportResult r = ConvertHq(data, size, options, counted);
    if (r == EExportResult::Written && options.eFormat == ESampleFormat::U8) {
        CMemorySink u8, s8;
        if (ConvertHq(data, size, options, u8) != EExportResult::Written)
            Fault("a second run of the filtered conversion", 0, 0);
        options.eFormat = ESampleFormat::S8;
        if (ConvertHq(data, size, options, s8) != EExportResult::Written || s8.Bytes().size() != u8.Bytes().size())
            Fault("s8 beside u8", s8.Bytes().size(), u8.Bytes().size());
        for (std::size_t i = 0; i < u8.Bytes().size(); ++i)
            if ((s8.Bytes()[i] ^ 0x80) != u8.Bytes()[i])
                Fault("s8 sample against u8", i, i);
    }
}

// Roughly how many records a conversion makes: one per step over the frames, plus one.
double PredictedRecords(const CWaveFile& wf, std::int32_t rate, std::uint64_t frames)
{
    if (wf.m_nSamplesPerSec < 1 || rate < 1)
        return 0;
    return static_cast<double>(frames) * rate / wf.m_nSamplesPerSec + 2;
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
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    RunFiltered(data, size, hash);
    CWaveFile wf;
    if (wf.Open(MakeMemorySource(std::vector<std::uint8_t>(data, data + size)), "fuzz.wav") != 0)
        return 0;
    if (wf.m_dwSize > size || wf.m_dwSize > wf.m_dwDeclaredSize)
        Fault("data size beyond the input or the declared size", wf.m_dwSize, size);

    // The whole payload, then a range that runs past its end.
    std::vector<std::uint8_t> payload(wf.m_dwSize + 16);
    if (wf.ReadData(payload.data()) != wf.m_dwSize)
        Fault("ReadData", wf.ReadData(payload.data()), wf.m_dwSize);
    const std::uint64_t tail = wf.m_dwSize / 2;
    if (wf.ReadRange(tail, payload.data(), 16 + wf.m_dwSize) != wf.m_dwSize - tail)
        Fault("ReadRange past the end", 0, wf.m_dwSize - tail);

    // The file's own rate (the raw copy of a mono 8-bit file), the default rate, and one more
    // chosen by the input so that every rate is met over a run without running all for each.
    const std::int32_t others[] = {1, 3, 11025, 22050, 44100, 96000, 0x7FFFFFFF};
    const std::int32_t rates[] = {wf.m_nSamplesPerSec, 8000, others[hash % std::size(others)]};
    const std::uint64_t frames = wf.m_dwSize / 4;
    for (std::int32_t rate : rates) {
        TargetFormat target;
        target.m_nTargetRate = rate;
        (void)MakeReadout(wf, target);
        (void)TargetRateRange(&wf).Allows(rate);
        if (PredictedRecords(wf, rate, frames) > kMaxRecords)
            continue;
        const ESaveKind kind = ChooseSaveKind(wf, target);
        std::int64_t expected = -1;
        if (kind == ESaveKind::Raw)
            expected = wf.m_dwSize;
        else if (kind == ESaveKind::Converted && rate >= 1 && wf.m_nSamplesPerSec >= 1)
            expected = static_cast<std::int64_t>(ConvertedRecordCount(wf.m_nSamplesPerSec, rate, static_cast<std::uint32_t>(frames)));
        RunExport(wf, EExport::Save, rate, expected);
        if (rate == rates[2]) {
            RunHeaderAndPreview(wf, rate, expected);
            // The conversion over any format, not only the stereo 16-bit one SAVE hands it.
            if (kind != ESaveKind::Converted)
                RunExport(wf, EExport::Converted, rate, -1);
        }
    }
    RunExport(wf, EExport::Raw, 0, wf.m_dwSize);
    wf.Close();
    return 0;
}
