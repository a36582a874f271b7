// The stereo 16-bit to mono 8-bit conversion: the peak over the data in a first pass, then the
// left sample at each position, scaled by the peak, as a byte.
#include "exact/Export.h"

#include "base/KeptSamples.h"
#include "base/Message.h"
#include "exact/ExportSteps.h"
#include "exact/PositionWalk.h"
#include "wave/PcmSample.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

namespace quavel {

using namespace exact;

namespace {

// The data is read in blocks of this many: small enough to stay in the cache of the core that
// scans them.
constexpr std::size_t kScanBlock = 1u << 18;
// The bytes are handed on in blocks of up to this many.
constexpr std::size_t kBytesPerPut = 1u << 18;

// Everything the conversion holds, had before the output is touched, so that a lack of memory
// writes nothing: two blocks of data as 16-bit samples (one for each part it scans), a block of
// output bytes, its table of sample to byte and the kept samples.
struct CBuffers {
    std::unique_ptr<std::int16_t[]> data;
    std::unique_ptr<std::uint8_t[]> bytes;
    std::unique_ptr<CSampleToByte> table;
    CKeptSamples<std::int16_t> kept{KeptSampleLimit(), EKeptPages::Small};

    bool Get()
    {
        data = Allocate<std::int16_t>(2 * kScanBlock / sizeof(std::int16_t));
        bytes = Allocate<std::uint8_t>(kBytesPerPut);
        const std::size_t keep = std::max<std::size_t>(kept.Limit(), 1);
        const bool keptHad = keep * sizeof(std::int16_t) <= testing::AllocationLimit() && kept.Reserve(keep);
        if (sizeof(CSampleToByte) <= testing::AllocationLimit())
            table.reset(new (std::nothrow) CSampleToByte(0));
        return data && bytes && table && keptHad;
    }
};

bool ConversionAllowed(const CWaveFile& wf, std::int32_t targetRate)
{
    // A rate of 0 would step through the data by 0 and never end.
    if (wf.m_nSamplesPerSec < 1 || targetRate < 1) {
        ReportFault({EFault::ZeroSampleRate, wf.Path()});
        return false;
    }
    return true;
}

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
        Pcm16FromLittleEndian(block, want / 2);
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

// A sample brought to full scale: trunc(s * factor), formed in double precision. |s * factor|
// stays below 2^31, so the conversion is defined; a sample beyond the peak (-32768 in a quieter
// recording) saturates instead of wrapping around.
std::int32_t Scaled(std::int32_t s, double factor)
{
    return std::clamp(static_cast<std::int32_t>(std::trunc(s * factor)), -32768, 32767);
}

// Shares the kept samples between the parts in proportion to the positions in each, and moves
// the second part's walk on to its first position. Returns the positions in both: the records
// the conversion writes.
std::uint64_t ShareKept(CPart (&parts)[2], std::size_t keptMax)
{
    const std::uint64_t inFirst = parts[1].walk.SkipTo(parts[1].begin);
    const std::uint64_t inSecond = CPositionWalk(parts[1].walk).SkipTo(std::numeric_limits<std::uint64_t>::max());
    parts[0].keptMax = inFirst + inSecond <= keptMax
                           ? static_cast<std::size_t>(inFirst)
                           : std::min(keptMax, static_cast<std::size_t>(static_cast<double>(keptMax) *
                                                                        static_cast<double>(inFirst) /
                                                                        static_cast<double>(inFirst + inSecond)));
    parts[1].keptFrom = parts[0].keptMax;
    parts[1].keptMax = keptMax - parts[0].keptMax;
    return inFirst + inSecond;
}

// Pass 1 over both parts: the second on a thread of its own where one can be had, else after the
// first. progress hears of bytes out of total.
EScan ScanParts(CWaveFile& wf, CPart (&parts)[2], CKeptSamples<std::int16_t>& kept, std::int16_t* samples,
                const ExportProgress& progress, std::uint64_t total)
{
    std::uint64_t scanned = 0;
    auto onBlock = [&](std::uint64_t done) { return !progress || progress(scanned + done, total); };
    CPartScan second(wf, parts[1], kept, samples + kScanBlock / 2);
    EScan scan = ScanPart(wf, parts[0], kept, samples, [&](std::uint64_t done) { return onBlock(done + second.Done()); });
    if (scan == EScan::Done && second.Started()) {
        scan = second.Wait();
    } else if (scan == EScan::Done) {
        scanned = parts[1].begin;
        scan = ScanPart(wf, parts[1], kept, samples, onBlock);
    }
    return scan;
}

// Pass 2, part by part: the bytes of the kept samples, then of the positions the part did not
// keep, read again. Written once every byte is handed on.
EExportResult WriteBytes(CWaveFile& wf, ISampleSink& sink, CBuffers& buf, CPart (&parts)[2],
                         const ExportProgress& progress)
{
    std::int16_t* const samples = buf.data.get();
    const std::uint32_t d = wf.m_dwSize;
    const std::uint64_t total = 2 * std::uint64_t{d};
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
                Pcm16FromLittleEndian(samples, want / 2);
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
    return EExportResult::Written;
}

EExportResult RunConverted(CWaveFile& wf, std::int32_t targetRate, ISampleSink& sink, CBuffers& buf,
                           const ExportProgress& progress)
{
    const std::uint64_t total = 2 * std::uint64_t{wf.m_dwSize};
    if (!SourceIntact(wf))
        return ReadFailed(wf, sink);

    // Pass 1: the peak over every whole 16-bit sample of the data (a trailing sample outside the
    // last whole frame counts too; a final odd byte does not). Beyond two blocks the data is cut
    // in two at a block boundary and the second part is scanned at the same time on a thread of
    // its own, its positions found by skipping the first part's. Each part keeps the left
    // samples its positions read, up to its share of the bound.
    const CPositionWalk start(static_cast<double>(wf.m_nSamplesPerSec) / static_cast<double>(targetRate),
                              FrameLimit(wf));
    const std::uint64_t sampleBytes = std::uint64_t{wf.m_dwSize} & ~std::uint64_t{1};
    const std::uint64_t half = sampleBytes > 2 * kScanBlock ? sampleBytes / 2 / kScanBlock * kScanBlock : sampleBytes;
    CPart parts[2] = {{0, half, start, 0, 0}, {half, sampleBytes, start, 0, 0}};
    const std::uint64_t records = ShareKept(parts, buf.kept.Limit());
    switch (ScanParts(wf, parts, buf.kept, buf.data.get(), progress, total)) {
    case EScan::Done: break;
    case EScan::ReadFailed: return ReadFailed(wf, sink);
    case EScan::Stopped: return Cancelled(sink);
    }
    buf.table->Build(std::max(parts[0].peak, parts[1].peak));
    if (EExportResult r = Begin(sink, records); r != EExportResult::Written)
        return r;
    if (EExportResult r = WriteBytes(wf, sink, buf, parts, progress); r != EExportResult::Written)
        return r;
    return Finish(wf, sink, progress, total);
}

}  // namespace

std::uint64_t exact::FrameLimit(const CWaveFile& wf)
{
    const std::uint32_t d = wf.m_dwSize;
    const double limitD = static_cast<double>(d) / static_cast<double>(wf.m_nChannels) /
                          (static_cast<double>(wf.m_nBitsPerSample) / 8.0);
    std::uint64_t limit = std::isfinite(limitD) && limitD > 0 ? static_cast<std::uint64_t>(std::min(limitD, 4294967295.0)) : 0;
    return std::min<std::uint64_t>(limit, d / 4);  // never a frame the data does not hold
}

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
    if (!buf.Get())
        return NoMemory(sink);
    return RunConverted(wf, targetRate, sink, buf, progress);
}

EExportResult ExportConverted(CWaveFile& wf, std::int32_t targetRate, COutputFile& out,
                              const ExportProgress& progress)
{
    CHexTextSink sink(out);
    return ExportConverted(wf, targetRate, sink, progress);
}

}  // namespace quavel
