// Arbitrary bytes through the reader, the read-out and every export into a stream: whatever the
// bytes, the reader opens or refuses, and an export writes well-formed text of exactly the
// length its own arithmetic predicts, or stops with a result that says why.
#include "export/Arithmetic.h"
#include "output/CArray.h"
#include "export/Export.h"
#include "output/HexText.h"
#include "wave/Message.h"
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

// Roughly how many records a conversion makes: one per step over the frames, plus one.
double PredictedRecords(const CWaveFile& wf, std::int32_t rate, std::uint64_t frames)
{
    if (wf.m_nSamplesPerSec < 1 || rate < 1)
        return 0;
    return static_cast<double>(frames) * rate / wf.m_nSamplesPerSec + 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CMessageScope quiet([](const CMessage&) {});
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
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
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
