// Arbitrary bytes through the WAV reader and the exact conversion, all in memory. Whatever the
// bytes, the reader opens or refuses; the read-out's facts agree with what SAVE then does (it
// refuses exactly where the read-out names a problem, and writes exactly the records it
// predicts); the raw copy holds exactly the data bytes; every export writes the count it
// announced, and its hex text, C header and preview WAV hold the very bytes it decided.
#include "FuzzCheck.h"

#include "base/KeptSamples.h"
#include "exact/Arithmetic.h"
#include "exact/Export.h"
#include "output/CArray.h"
#include "output/HexText.h"
#include "base/KeptSamples.h"
#include "base/Message.h"
#include "wave/WaveFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

using namespace quavel;
using fuzz::Fault;

// A stereo file of a tiny rate stepped to a high one can rightly make gigabytes of text; past
// this many records an export is left out, so that one input stays cheap. It is still more than
// the conversion's block of bytes and the text's block of records, so both are crossed.
constexpr std::uint64_t kMaxRecords = 300000;

// Takes the hex text as it streams and checks every byte against the record format and every
// record against the byte the export decided (the sink before it in the tee has it already):
// "0x", two lowercase hex digits, ",", ... and one zero byte at the end. Left out of the coverage
// counters: its comparisons are the harness's, not the code under test.
class CRecordChecker final : public std::streambuf {
public:
    explicit CRecordChecker(const std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}
    std::uint64_t Size() const { return m_nSize; }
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
            Fault("a byte after the closing zero byte", m_nSize, m_nSize - 1);
        const std::uint64_t at = m_nSize++ % kRecordSize;
        if (at == 0 && c == '\0') {
            m_bEnded = true;
            return;
        }
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        const bool ok = at == 0 ? c == '0' : at == 1 ? c == 'x' : at == 4 ? c == ',' : digit >= 0;
        if (!ok)
            Fault("a byte out of the record format at offset", m_nSize - 1, m_nSize - 1);
        if (at == 2)
            m_nValue = static_cast<unsigned>(digit) << 4;
        if (at == 3) {
            const std::uint64_t record = m_nSize / kRecordSize;
            m_nValue |= static_cast<unsigned>(digit);
            if (record >= m_bytes.size() || m_bytes[record] != m_nValue)
                Fault("a record against its byte", record, record < m_bytes.size() ? m_bytes[record] : 256);
        }
    }

    const std::vector<std::uint8_t>& m_bytes;
    std::uint64_t m_nSize = 0;
    unsigned m_nValue = 0;
    bool m_bEnded = false;
};

// How SAVE's bytes are written down besides being kept.
enum class EWrite { Bare, HexText, HeaderAndPreview };

// SAVE into the sink the input chose: exactly the predicted records. At a rate the window and
// quavel-cli allow, its outcome is also the one the read-out foretold: refused where it names a
// problem, written where it names none. (A file's own rate of 0 is no such rate: its raw copy
// is written, though the read-out names the rate.)
std::vector<std::uint8_t> RunSave(CWaveFile& wf, const TargetFormat& target, EWrite how, const bool* problem,
                                  std::uint64_t records)
{
    fuzz::CPromiseSink kept;
    CRecordChecker checker(kept.Bytes());
    std::ostream text(&checker);
    std::ostringstream header, wav;
    COutputFile textOut, headerOut, wavOut;
    textOut.OpenStream(text, "fuzz");
    headerOut.OpenStream(header, "fuzz.h");
    wavOut.OpenStream(wav, "fuzz-preview.wav");
    CHexTextSink hex(textOut);
    CCArraySink array(headerOut, CArrayFormatFor(wf, target.m_nTargetRate, "fuzz"));
    CPreviewWavSink preview(wavOut, target.m_nTargetRate);
    CTeeSink headerAndPreview(array, preview);
    CTeeSink keptAndHex(kept, hex), keptAndHeader(kept, headerAndPreview);
    ISampleSink& sink = how == EWrite::HexText ? static_cast<ISampleSink&>(keptAndHex)
                        : how == EWrite::HeaderAndPreview ? static_cast<ISampleSink&>(keptAndHeader)
                                                          : static_cast<ISampleSink&>(kept);

    const EExportResult r = SaveSamples(wf, target, sink);
    if (r == EExportResult::Refused) {
        // C has no empty arrays: the header refuses no records, whatever the read-out says.
        if (problem && !*problem && !(how == EWrite::HeaderAndPreview && records == 0))
            Fault("a refusal the read-out does not name", 0, 0);
        return {};
    }
    // Memory is plentiful, the streams never fail and the source is in memory: only a refusal
    // may stop SAVE here, and a sink given another count than it was promised fails the write.
    if (r != EExportResult::Written)
        Fault("SAVE result", static_cast<std::uint64_t>(r), static_cast<std::uint64_t>(EExportResult::Written));
    if (problem && *problem)
        Fault("SAVE wrote where the read-out names a problem", kept.Bytes().size(), 0);
    if (kept.Promised() != records)
        Fault("SAVE's records against ExactRecordCount", kept.Promised(), records);
    if (how == EWrite::HexText && (!checker.Ended() || checker.Size() != kRecordSize * records + 1))
        Fault("hex text length", checker.Size(), kRecordSize * records + 1);
    if (how == EWrite::HeaderAndPreview && fuzz::PreviewData(wav.str(), target.m_nTargetRate, 8) != kept.Bytes())
        Fault("preview WAV data against the bytes", 0, kept.Bytes().size());
    return kept.Bytes();
}

// A raw copy holds exactly the data bytes.
void CheckRawCopy(const std::vector<std::uint8_t>& copy, const CWaveFile& wf, const std::vector<std::uint8_t>& payload)
{
    if (copy.size() != wf.m_dwSize || !std::equal(copy.begin(), copy.end(), payload.begin()))
        Fault("raw copy against the data", copy.size(), wf.m_dwSize);
}

// The raw copy, whatever the format.
void RunRaw(CWaveFile& wf, const std::vector<std::uint8_t>& payload)
{
    fuzz::CPromiseSink sink;
    if (ExportRaw(wf, sink) != EExportResult::Written)
        Fault("raw copy result", 1, 0);
    CheckRawCopy(sink.Bytes(), wf, payload);
}

bool ConversionFits(const CWaveFile& wf, std::int32_t rate)
{
    return wf.m_nSamplesPerSec < 1 ||
           static_cast<double>(wf.m_dwSize / 4) * rate / wf.m_nSamplesPerSec + 2 <= static_cast<double>(kMaxRecords);
}

// The conversion over any format, not only the stereo 16-bit one SAVE hands it: the count it
// announces, or a refusal of a rate of 0.
void RunConverted(CWaveFile& wf, std::int32_t rate)
{
    fuzz::CPromiseSink sink;
    const EExportResult r = ExportConverted(wf, rate, sink);
    if (r != EExportResult::Written && !(r == EExportResult::Refused && wf.m_nSamplesPerSec < 1))
        Fault("conversion result", static_cast<std::uint64_t>(r), 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CMessageScope quiet([](const CMessage&) {});
    const std::uint32_t hash = fuzz::InputHash(data, size);
    CWaveFile wf;
    if (wf.Open(MakeMemorySource(std::vector<std::uint8_t>(data, data + size)), "fuzz.wav") != 0)
        return 0;
    if (wf.m_dwSize > size || wf.m_dwSize > wf.m_dwDeclaredSize)
        Fault("data size beyond the input or the declared size", wf.m_dwSize, size);

    // The whole payload, then a range that runs past its end.
    std::vector<std::uint8_t> payload(wf.m_dwSize + 16);
    if (wf.ReadData(payload.data()) != wf.m_dwSize)
        Fault("ReadData", wf.ReadData(payload.data()), wf.m_dwSize);
    std::vector<std::uint8_t> tail(wf.m_dwSize + 16);
    const std::uint64_t half = wf.m_dwSize / 2;
    if (wf.ReadRange(half, tail.data(), 16 + wf.m_dwSize) != wf.m_dwSize - half ||
        !std::equal(payload.begin() + static_cast<std::ptrdiff_t>(half), payload.begin() + wf.m_dwSize, tail.begin()))
        Fault("ReadRange past the end", 0, wf.m_dwSize - half);

    // One target rate an input: the file's own (the raw copy of a mono 8-bit file), the default,
    // or one of the odd ones, so that every rate is met over a run.
    const std::int32_t others[] = {1, 3, 11025, 22050, 44100, 96000, 0x7FFFFFFF};
    const std::uint32_t pick = hash % 4;
    TargetFormat target;
    target.m_nTargetRate = pick == 0   ? wf.m_nSamplesPerSec
                           : pick == 1 ? kDefaultTargetRate
                                       : others[(hash >> 2) % std::size(others)];
    // The conversion keeps none, some or all of its first pass's samples for the second.
    const std::size_t keptLimits[] = {1, 4096, 1u << 16};
    testing::SetKeptSampleLimit(keptLimits[(hash >> 5) % std::size(keptLimits)]);

    // The facts the read-out and quavel-cli info show.
    (void)MakeReadout(wf, target);
    const CRateRange range = TargetRateRange(&wf);
    (void)range.Allows(target.m_nTargetRate);
    (void)range.Step(target.m_nTargetRate, static_cast<std::int32_t>(hash) >> 8);
    const bool problem = ExactProblem(wf, target).eProblem != EExactProblem::None;
    const ESaveKind kind = ChooseSaveKind(wf, target);
    const std::uint64_t records = ExactRecordCount(wf, target);
    if (kind == ESaveKind::Unsupported && (!problem || records != 0))
        Fault("an unsupported source with a record count or without a problem", records, 0);

    // One export an input (each holds buffers of megabytes, the costliest part of an input
    // under the sanitizers): SAVE where it writes, otherwise its refusal and the raw copy or
    // the conversion of a format SAVE does not convert.
    const bool* foretold = range.Allows(target.m_nTargetRate) ? &problem : nullptr;
    const auto how = static_cast<EWrite>((hash >> 9) % 3);
    if (kind != ESaveKind::Unsupported && records <= kMaxRecords) {
        const std::vector<std::uint8_t> saved = RunSave(wf, target, how, foretold, records);
        if (kind == ESaveKind::Raw)
            CheckRawCopy(saved, wf, payload);
        return 0;
    }
    if (kind == ESaveKind::Unsupported)
        (void)RunSave(wf, target, how, foretold, records);
    if ((hash >> 11) & 1 && kind != ESaveKind::Converted && ConversionFits(wf, target.m_nTargetRate))
        RunConverted(wf, target.m_nTargetRate);
    else
        RunRaw(wf, payload);
    return 0;
}
