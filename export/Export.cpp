#include "export/Export.h"

#include "base/KeptSamples.h"
#include "export/PositionWalk.h"
#include "export/ReadAhead.h"
#include "base/Message.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

namespace quavel {
namespace {

// The raw export reads its data in blocks of this many bytes, up to three of them ahead of their
// use.
constexpr std::size_t kReadBlock = 1u << 20;
constexpr std::size_t kReadBlocks = 3;
// The conversion reads in blocks of this many: small enough to stay in the cache of the core
// that scans them.
constexpr std::size_t kScanBlock = 1u << 18;
// The conversion hands its bytes on in blocks of up to this many.
constexpr std::size_t kBytesPerPut = 1u << 18;

template <typename T>
std::unique_ptr<T[]> Allocate(std::size_t count)
{
    if (count * sizeof(T) > testing::AllocationLimit())
        return nullptr;
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

// Everything an export holds, had before the output is touched, so that a lack of memory
// writes nothing: blocks of data (as 16-bit samples; the raw export reads its bytes into the
// same storage: three blocks, the conversion two, one for each part it scans), and for the
// conversion a block of output bytes, its table of sample to byte and the kept samples.
struct CBuffers {
    std::unique_ptr<std::int16_t[]> data;
    std::unique_ptr<std::uint8_t[]> bytes;
    std::unique_ptr<CSampleToByte> table;
    CKeptSamples<std::int16_t> kept{KeptSampleLimit(), EKeptPages::Small};

    bool Get(bool forConversion)
    {
        data = Allocate<std::int16_t>((forConversion ? 2 * kScanBlock : kReadBlocks * kReadBlock) / 2);
        if (!forConversion)
            return data != nullptr;
        bytes = Allocate<std::uint8_t>(kBytesPerPut);
        const std::size_t keep = std::max<std::size_t>(kept.Limit(), 1);
        const bool keptHad = keep * sizeof(std::int16_t) <= testing::AllocationLimit() && kept.Reserve(keep);
        if (sizeof(CSampleToByte) <= testing::AllocationLimit())
            table.reset(new (std::nothrow) CSampleToByte(0));
        return data && bytes && table && keptHad;
    }
};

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
    const EExportResult r = sink.Begin(count);
    if (r != EExportResult::Written)
        sink.Abort();
    return r;
}

// The data must still be the file that was loaded. One rewritten in place since (a copy over
// it, a recorder still writing) holds bytes the loaded format and layout no longer describe.
bool SourceIntact(const CWaveFile& wf)
{
    return !wf.SourceChanged();
}

EExportResult Finish(ISampleSink& sink)
{
    if (!sink.End() || !sink.Commit())
        return WriteFailed(sink);
    return EExportResult::Written;
}

// Samples as read from the file are little-endian.
void SamplesFromLittleEndian([[maybe_unused]] std::int16_t* samples, [[maybe_unused]] std::size_t count)
{
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t i = 0; i < count; ++i) {
            auto u = static_cast<std::uint16_t>(samples[i]);
            samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(u << 8 | u >> 8));
        }
    }
}

bool ConversionAllowed(const CWaveFile& wf, std::int32_t targetRate)
{
    // A rate of 0 would step through the data by 0 and never end.
    if (wf.m_nSamplesPerSec < 1 || targetRate < 1) {
        ReportFault({EFault::ZeroSampleRate, wf.Path()});
        return false;
    }
    return true;
}

EExportResult RunRaw(CWaveFile& wf, ISampleSink& sink, CBuffers& buf, const ExportProgress& progress)
{
    auto* data = reinterpret_cast<std::uint8_t*>(buf.data.get());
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
    if (progress && !progress(total, total))
        return Cancelled(sink);
    if (!SourceIntact(wf))
        return ReadFailed(wf, sink);
    return Finish(sink);
}

// The number of whole frames the conversion steps through (a frame is the left and the right
// 16-bit sample).
std::uint64_t FrameLimit(const CWaveFile& wf)
{
    const std::uint32_t d = wf.m_dwSize;
    const double limitD = static_cast<double>(d) / static_cast<double>(wf.m_nChannels) /
                          (static_cast<double>(wf.m_nBitsPerSample) / 8.0);
    std::uint64_t limit = std::isfinite(limitD) && limitD > 0 ? static_cast<std::uint64_t>(std::min(limitD, 4294967295.0)) : 0;
    return std::min<std::uint64_t>(limit, d / 4);  // never a frame the data does not hold
}

EExportResult RunConverted(CWaveFile& wf, std::int32_t targetRate, ISampleSink& sink, CBuffers& buf,
                           const ExportProgress& progress);

// One part of the data in the conversion's first pass, [begin, end) in bytes: its peak, and the
// left samples at the positions whose frames lie in it, as many as its share of the kept
// samples holds, so that the second pass makes their bytes without reading the part again.
struct CPart {
    std::uint64_t begin;
    std::uint64_t end;
    CPositionWalk walk;  // the part's first position; after the scan, the first one not kept
    std::size_t keptFrom;  // its share of the kept samples: keptMax from this one on
    std::size_t keptMax;
    std::size_t keptCount = 0;
    std::int16_t peak = 0;
};

enum class EScan { Done, ReadFailed, Stopped };

// Scans a part block by block; onBlock(bytes done) is asked before each block and false stops.
template <typename OnBlock>
EScan ScanPart(CWaveFile& wf, CPart& part, CKeptSamples<std::int16_t>& kept, std::int16_t* block, OnBlock onBlock)
{
    for (std::uint64_t done = part.begin; done < part.end;) {
        if (!onBlock(done - part.begin))
            return EScan::Stopped;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kScanBlock, part.end - done));
        if (wf.ReadRange(done, block, want) != want)
            return EScan::ReadFailed;
        SamplesFromLittleEndian(block, want / 2);
        part.peak = std::max(part.peak, PeakOf(block, want / 2));
        // The left samples at the positions in this block (offset + 2 <= its end), a run of the
        // kept store at a time.
        for (std::size_t room = part.keptMax - part.keptCount; room > 0; room = part.keptMax - part.keptCount) {
            std::int16_t* to = kept.At(part.keptFrom + part.keptCount, room);
            const auto visited = static_cast<std::size_t>(part.walk.Visit(
                done + want - 1, room, [&to, block, done](std::uint64_t offset) { *to++ = block[(offset - done) / 2]; }));
            part.keptCount += visited;
            if (visited < room)
                break;
        }
        done += want;
    }
    return EScan::Done;
}

// A part scanned on a thread of its own, into a block of its own, while the caller scans
// another: each core reads into and scans from its own cache. Where no thread can be had,
// Started() is false and the caller scans the part itself.
class CPartScan {
public:
    CPartScan(CWaveFile& wf, CPart& part, CKeptSamples<std::int16_t>& kept, std::int16_t* block)
    {
        if (part.begin >= part.end)
            return;
        try {
            m_thread = std::thread([this, &wf, &part, &kept, block] {
                m_result = ScanPart(wf, part, kept, block, [this](std::uint64_t done) {
                    m_nDone = done;
                    return !m_bStop;
                });
            });
        } catch (const std::system_error&) {
        }
    }
    ~CPartScan()
    {
        m_bStop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    CPartScan(const CPartScan&) = delete;
    CPartScan& operator=(const CPartScan&) = delete;

    bool Started() const { return m_thread.joinable(); }
    // Bytes scanned so far, for the progress.
    std::uint64_t Done() const { return m_nDone; }
    // Waits for the scan and says how it ended.
    EScan Wait()
    {
        m_thread.join();
        return m_result;
    }

private:
    std::atomic<bool> m_bStop{false};
    std::atomic<std::uint64_t> m_nDone{0};
    EScan m_result = EScan::Stopped;
    std::thread m_thread;
};

}  // namespace

// ---- raw export ----

EExportResult ExportRaw(CWaveFile& wf, ISampleSink& sink, const ExportProgress& progress)
{
    CBuffers buf;
    if (!buf.Get(false))
        return NoMemory(sink);
    return RunRaw(wf, sink, buf, progress);
}

EExportResult ExportRawHex(CWaveFile& wf, CTextOutput& out, const ExportProgress& progress)
{
    CHexTextSink sink(out);
    return ExportRaw(wf, sink, progress);
}

// ---- conversion ----

std::int16_t PeakOf(const std::int16_t* samples, std::size_t count)
{
    // |s| cut to 16 bits: |-32768| stays -32768 and loses every comparison. Written so that the
    // compiler turns it into packed abs/max.
    std::int16_t peak = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::int16_t s = samples[i];
        auto a = static_cast<std::int16_t>(s < 0 ? static_cast<std::uint16_t>(-static_cast<std::uint16_t>(s))
                                                 : static_cast<std::uint16_t>(s));
        peak = a > peak ? a : peak;
    }
    return peak;
}

namespace {

// A sample brought to full scale: trunc(s * factor), formed in double precision. |s * factor|
// stays below 2^31, so the conversion is defined; a sample beyond the peak (-32768 in a quieter
// recording) saturates instead of wrapping around.
std::int32_t Scaled(std::int32_t s, double factor)
{
    return std::clamp(static_cast<std::int32_t>(std::trunc(s * factor)), -32768, 32767);
}

}  // namespace

void CSampleToByte::Build(std::int16_t peak)
{
    const double factor = peak > 0 ? 32767.0 / peak : 1.0;
    for (std::int32_t s = -32768; s <= 32767; ++s) {
        const std::int32_t v = peak > 0 ? Scaled(s, factor) : s;
        std::int32_t q = v / 256;  // toward zero
        m_byte[static_cast<std::uint16_t>(s)] = static_cast<std::uint8_t>((q + 128) & 0xFF);
    }
}

std::uint64_t ConvertedRecordCount(std::int32_t sourceRate, std::int32_t targetRate, std::uint32_t frames)
{
    if (sourceRate < 1 || targetRate < 1)
        return 0;
    CPositionWalk walk(static_cast<double>(sourceRate) / static_cast<double>(targetRate), frames);
    return walk.SkipTo(std::numeric_limits<std::uint64_t>::max());
}

EExportResult ExportConverted(CWaveFile& wf, std::int32_t targetRate, ISampleSink& sink,
                              const ExportProgress& progress)
{
    if (!ConversionAllowed(wf, targetRate)) {
        sink.Abort();
        return EExportResult::Refused;
    }
    CBuffers buf;
    if (!buf.Get(true))
        return NoMemory(sink);
    return RunConverted(wf, targetRate, sink, buf, progress);
}

EExportResult ExportConverted(CWaveFile& wf, std::int32_t targetRate, CTextOutput& out,
                              const ExportProgress& progress)
{
    CHexTextSink sink(out);
    return ExportConverted(wf, targetRate, sink, progress);
}

namespace {

EExportResult RunConverted(CWaveFile& wf, std::int32_t targetRate, ISampleSink& sink, CBuffers& buf,
                           const ExportProgress& progress)
{
    std::int16_t* const samples = buf.data.get();
    const std::uint32_t d = wf.m_dwSize;
    const std::uint64_t total = 2 * std::uint64_t{d};
    if (!SourceIntact(wf))
        return ReadFailed(wf, sink);

    // Pass 1: the peak over every whole 16-bit sample of the data (a trailing sample outside the
    // last whole frame counts too; a final odd byte does not). Beyond two blocks the data is cut
    // in two at a block boundary and the second part is scanned at the same time on a thread of
    // its own, its positions found by skipping the first part's. Each part keeps the left
    // samples its positions read, up to its share of the bound.
    const CPositionWalk start(static_cast<double>(wf.m_nSamplesPerSec) / static_cast<double>(targetRate),
                              FrameLimit(wf));
    const std::uint64_t sampleBytes = std::uint64_t{d} & ~std::uint64_t{1};
    const std::uint64_t half = sampleBytes > 2 * kScanBlock ? sampleBytes / 2 / kScanBlock * kScanBlock : sampleBytes;
    CPart parts[2] = {{0, half, start, 0, 0}, {half, sampleBytes, start, 0, 0}};
    // The kept samples are shared in proportion to the positions in each part.
    const std::uint64_t inFirst = parts[1].walk.SkipTo(half);
    const std::uint64_t inSecond = CPositionWalk(parts[1].walk).SkipTo(std::numeric_limits<std::uint64_t>::max());
    const std::size_t keptMax = buf.kept.Limit();
    parts[0].keptMax = inFirst + inSecond <= keptMax
                           ? static_cast<std::size_t>(inFirst)
                           : std::min(keptMax, static_cast<std::size_t>(static_cast<double>(keptMax) *
                                                                        static_cast<double>(inFirst) /
                                                                        static_cast<double>(inFirst + inSecond)));
    parts[1].keptFrom = parts[0].keptMax;
    parts[1].keptMax = keptMax - parts[0].keptMax;
    std::uint64_t scanned = 0;
    auto onBlock = [&](std::uint64_t done) { return !progress || progress(scanned + done, total); };
    EScan scan;
    {
        CPartScan second(wf, parts[1], buf.kept, samples + kScanBlock / 2);
        scan = ScanPart(wf, parts[0], buf.kept, samples, [&](std::uint64_t done) { return onBlock(done + second.Done()); });
        if (scan == EScan::Done && second.Started()) {
            scan = second.Wait();
        } else if (scan == EScan::Done) {
            scanned = half;
            scan = ScanPart(wf, parts[1], buf.kept, samples, onBlock);
        }
    }
    switch (scan) {
    case EScan::Done: break;
    case EScan::ReadFailed: return ReadFailed(wf, sink);
    case EScan::Stopped: return Cancelled(sink);
    }
    buf.table->Build(std::max(parts[0].peak, parts[1].peak));
    if (EExportResult r = Begin(sink, inFirst + inSecond); r != EExportResult::Written)
        return r;
    const CSampleToByte& toByte = *buf.table;
    const CKeptSamples<std::int16_t>& kept = buf.kept;
    std::uint8_t* const bytes = buf.bytes.get();
    std::size_t inBlock = 0;
    std::uint64_t writes = 0;
    // A block of bytes full: handed on. A slow source stepped at a high rate writes many blocks
    // per block it reads, so the progress is asked now and then here too.
    auto put = [&](std::uint64_t at) {
        if (!sink.Put(bytes, inBlock))
            return WriteFailed(sink);
        inBlock = 0;
        if (++writes % 8 == 0 && progress && !progress(d + at, total))
            return Cancelled(sink);
        return EExportResult::Written;
    };

    // Pass 2, part by part: the bytes of the kept samples, then of the positions the part did
    // not keep, read again.
    for (CPart& part : parts) {
        const std::uint64_t keptReach = part.walk.Ended() ? part.end : std::min(part.walk.Offset(), part.end);
        for (std::size_t i = 0; i < part.keptCount;) {
            std::size_t run = part.keptCount - i;
            const std::int16_t* from = kept.At(part.keptFrom + i, run);
            for (const std::int16_t* const end = from + run; from < end; ++from, ++i) {
                bytes[inBlock] = toByte(*from);
                if (++inBlock == kBytesPerPut) {
                    if (EExportResult r = put(part.begin + (keptReach - part.begin) * i / part.keptCount);
                        r != EExportResult::Written)
                        return r;
                }
            }
        }

        // A window of the data, [winStart, winEnd) in bytes; frames only move forward. Where the
        // positions jump further than a block, small reads save reading what is never looked at.
        CPositionWalk& walk = part.walk;
        const std::size_t refill = walk.Step() * 4 > 65536.0 ? 4096 : kScanBlock;
        std::uint64_t winStart = 0, winEnd = 0;
        for (std::uint64_t offset; !walk.Ended() && (offset = walk.Offset()) < part.end; walk.Advance()) {
            if (offset + 2 > winEnd) {
                if (progress && !progress(d + offset, total))
                    return Cancelled(sink);
                std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(refill, d - offset) & ~std::uint64_t{3});
                if (wf.ReadRange(offset, samples, want) != want)
                    return ReadFailed(wf, sink);
                SamplesFromLittleEndian(samples, want / 2);
                winStart = offset;
                winEnd = offset + want;
            }
            bytes[inBlock] = toByte(samples[(offset - winStart) / 2]);
            if (++inBlock == kBytesPerPut) {
                if (EExportResult r = put(offset); r != EExportResult::Written)
                    return r;
            }
        }
    }
    if (inBlock > 0 && !sink.Put(bytes, inBlock))
        return WriteFailed(sink);
    if (progress && !progress(total, total))
        return Cancelled(sink);
    if (!SourceIntact(wf))
        return ReadFailed(wf, sink);
    return Finish(sink);
}

}  // namespace

// ---- SAVE ----

bool HoldsPcm(const CWaveFile& wf)
{
    constexpr std::uint16_t kPcm = 1, kExtensible = 0xFFFE;
    // An extensible format says what its samples are in the sub-format, whose GUID ends the
    // 40-byte chunk.
    return wf.m_wfx.wFormatTag == kPcm ||
           (wf.m_wfx.wFormatTag == kExtensible && wf.m_nFormatSize >= 40 && wf.m_wSubFormat == kPcm);
}

ESaveKind ChooseSaveKind(const CWaveFile& wf, const TargetFormat& target)
{
    // µ-law, A-law, ADPCM or float bytes copied or stepped as if they were PCM would be noise
    // reported as success.
    if (!HoldsPcm(wf))
        return ESaveKind::Unsupported;
    if (wf.m_nChannels == target.m_nTargetChannels && wf.m_nBitsPerSample == target.m_nTargetBits &&
        wf.m_nSamplesPerSec == target.m_nTargetRate)
        return ESaveKind::Raw;
    if (wf.m_nChannels == 2 && wf.m_nBitsPerSample == 16)
        return ESaveKind::Converted;
    return ESaveKind::Unsupported;
}

std::string ExactConversionProblem(const CWaveFile& wf, const TargetFormat& target)
{
    if (!HoldsPcm(wf)) {
        const std::uint16_t tag = wf.m_wfx.wFormatTag == 0xFFFE ? wf.m_wSubFormat : wf.m_wfx.wFormatTag;
        if (wf.m_wfx.wFormatTag == 0xFFFE && wf.m_nFormatSize < 40)
            return "its extensible format chunk is too short to say how the samples are coded";
        static const struct {
            std::uint16_t wTag;
            const char* name;
        } kCodings[] = {{2, "MS ADPCM"}, {6, "A-law"}, {7, "\u00b5-law"}, {0x11, "IMA ADPCM"}, {0x55, "MP3"}};
        if (tag == 3)
            return "its samples are " + std::to_string(wf.m_nBitsPerSample) + "-bit float, not PCM";
        for (const auto& coding : kCodings)
            if (tag == coding.wTag)
                return std::string("its samples are ") + coding.name + ", not PCM";
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%04x", static_cast<unsigned>(tag));
        return std::string("its samples are coded as format ") + hex + ", not PCM";
    }
    switch (ChooseSaveKind(wf, target)) {
    case ESaveKind::Raw:
    case ESaveKind::Converted:
        if (wf.m_nSamplesPerSec < 1)
            return "its sample rate is 0";
        return {};
    case ESaveKind::Unsupported:
        break;
    }
    const std::string shape = (wf.m_nChannels == 1 ? std::string("mono") : wf.m_nChannels == 2 ? std::string("stereo")
                                                                        : std::to_string(wf.m_nChannels) + "-channel") +
                              " " + std::to_string(wf.m_nBitsPerSample) + "-bit";
    if (wf.m_nChannels == 1 && wf.m_nBitsPerSample == 8)
        return shape + " at " + std::to_string(wf.m_nSamplesPerSec) + " Hz is copied only at its own rate (--rate " +
               std::to_string(wf.m_nSamplesPerSec) + ")";
    return shape + " is not taken by the exact conversion (stereo 16-bit, or mono 8-bit at the target rate)";
}

std::uint64_t ExactRecordCount(const CWaveFile& wf, const TargetFormat& target)
{
    switch (ChooseSaveKind(wf, target)) {
    case ESaveKind::Raw:
        return wf.m_dwSize;
    case ESaveKind::Converted:
        return ConvertedRecordCount(wf.m_nSamplesPerSec, target.m_nTargetRate, static_cast<std::uint32_t>(FrameLimit(wf)));
    case ESaveKind::Unsupported:
        break;
    }
    return 0;
}

EExportResult SaveSamples(CWaveFile& wf, const TargetFormat& target, ISampleSink& sink,
                          const ExportProgress& progress)
{
    switch (ChooseSaveKind(wf, target)) {
    case ESaveKind::Raw:
        return ExportRaw(wf, sink, progress);
    case ESaveKind::Converted:
        return ExportConverted(wf, target.m_nTargetRate, sink, progress);
    case ESaveKind::Unsupported:
        break;
    }
    sink.Abort();
    ReportFault({EFault::ErrorNumChannel, wf.Path()});
    return EExportResult::Refused;
}

EExportResult SaveHexText(CWaveFile& wf, const TargetFormat& target, const std::string& path,
                          const ExportProgress& progress)
{
    if (ChooseSaveKind(wf, target) == ESaveKind::Unsupported) {
        ReportFault({EFault::ErrorNumChannel, wf.Path()});
        return EExportResult::Refused;
    }
    CTextOutput out;
    if (!out.OpenFile(path, wf.m_hmmio.get()))
        return EExportResult::OpenFailed;
    return SaveHexText(wf, target, out, progress);
}

EExportResult SaveHexText(CWaveFile& wf, const TargetFormat& target, CTextOutput& out,
                          const ExportProgress& progress)
{
    CHexTextSink sink(out);
    return SaveSamples(wf, target, sink, progress);
}

}  // namespace quavel
