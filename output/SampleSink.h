// Where the output samples of an export go. The exporters decide which bytes there are; a sink
// decides how they are written down: as the hex text, as a C header, as a WAV to listen to, or
// several of these at once. So every format holds the very bytes SAVE writes.
#pragma once

#include "output/Codec.h"
#include "output/SampleFormat.h"
#include "output/OutputFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quavel {

enum class EExportResult {
    Written,     // the whole output is in place
    Refused,     // the source cannot be exported (a message was shown); nothing written
    OpenFailed,  // the output could not be created; nothing written
    ReadFailed,  // the input no longer delivers its data; nothing written
    WriteFailed, // writing or completing the output failed; the old file is untouched
    NoMemory,    // a buffer could not be had; nothing written
    Cancelled,   // the progress callback asked to stop; nothing written
};

// Called now and then with the work done and the whole work; false cancels the export.
using ExportProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// What the filtered conversion knows of its sound before the first byte, for the sinks that
// write it down beside the bytes: the sample count (in ima4 the bytes leave it open by one) and
// the loop, if any, in samples of the output.
struct CSoundLayout {
    std::uint64_t nSamples = 0;
    bool bLoop = false;
    std::uint64_t nLoopStart = 0;  // the first sample of the loop
    std::uint64_t nLoopEnd = 0;    // one past its last: playing LOOP_END - 1 then LOOP_START is the seam
    // Where the output lies in the source, in samples of the output's rate: how many trimming cut
    // before the first, and how many at each end are faded (a waveform draws both on the source).
    std::uint64_t nCutStart = 0;
    std::uint64_t nFadeSamples = 0;
};

// What a sink is told before the first byte.
struct CStreamHeader {
    CStreamHeader() = default;
    explicit CStreamHeader(std::uint64_t bytes, ESampleFormat format = ESampleFormat::U8,
                           std::optional<CSoundLayout> soundLayout = {})
        : nBytes(bytes), eFormat(format), layout(std::move(soundLayout))
    {
    }

    std::uint64_t nBytes = 0;  // the bytes that will come
    ESampleFormat eFormat = ESampleFormat::U8;
    // The filtered conversion's layout; the exact conversion has none: it writes a byte a sample.
    std::optional<CSoundLayout> layout;
    // Where the decoder starts (ima4: the step index its encoder chose), where the sink takes it.
    CCodecState start;
};

class ISampleSink {
public:
    virtual ~ISampleSink() = default;
    // Whether the sink writes down where the decoder starts (a C header's player reads it), so
    // that an encoder may choose it; bare bytes start where every reader of them assumes.
    virtual bool TakesCodecStart() const { return false; }
    // Before the first byte. Anything but Written: the failure, with its message shown.
    virtual EExportResult Begin(const CStreamHeader& header) = 0;
    // The next output bytes. false when writing failed (a message was shown).
    virtual bool Put(const std::uint8_t* bytes, std::size_t count) = 0;
    // After the last byte: whatever the format writes at its end.
    virtual bool End() = 0;
    // Puts the finished output in place.
    virtual bool Commit() = 0;
    // Throws the output away; the target is left as it was.
    virtual void Abort() = 0;
};

// A sink that hands every call on to another: a wrapper derives from it and overrides only what
// it changes.
class CForwardingSink : public ISampleSink {
public:
    explicit CForwardingSink(ISampleSink& next) : m_next(next) {}
    bool TakesCodecStart() const override { return m_next.TakesCodecStart(); }
    EExportResult Begin(const CStreamHeader& header) override { return m_next.Begin(header); }
    bool Put(const std::uint8_t* bytes, std::size_t count) override { return m_next.Put(bytes, count); }
    bool End() override { return m_next.End(); }
    bool Commit() override { return m_next.Commit(); }
    void Abort() override { m_next.Abort(); }

protected:
    ISampleSink& m_next;
};

// A sink that writes into a COutputFile, and commits and aborts it.
class COutputSink : public ISampleSink {
public:
    explicit COutputSink(COutputFile& out) : m_out(out) {}
    bool Commit() override { return m_out.Commit(); }
    void Abort() override { m_out.Abort(); }

protected:
    COutputFile& m_out;
};

// The hex text: a five-character record for every byte and one zero byte at the end.
class CHexTextSink : public COutputSink {
public:
    using COutputSink::COutputSink;
    EExportResult Begin(const CStreamHeader& header) override;
    bool Put(const std::uint8_t* bytes, std::size_t count) override;
    bool End() override;

private:
    char* Text() const;  // the block of text, page-aligned within m_text

    std::unique_ptr<char[]> m_text;
};

// The output as a mono PCM WAV at the target rate, to hear what the firmware will play: 8-bit
// for U8 and S8 (whose bytes a WAV holds unsigned), 16-bit for S16, and for ulaw and ima4 the
// 16-bit samples the board's decoder makes of the bytes (CSampleDecoder). The format is the
// stream header's.
class CPreviewWavSink : public COutputSink {
public:
    CPreviewWavSink(COutputFile& out, std::int32_t rate) : COutputSink(out), m_nRate(rate) {}
    // The preview decodes from whatever start the bytes were made for.
    bool TakesCodecStart() const override { return true; }
    EExportResult Begin(const CStreamHeader& header) override;
    bool Put(const std::uint8_t* bytes, std::size_t count) override;
    bool End() override;

private:
    // ulaw and ima4: heard as the 16-bit samples they decode to.
    bool Compressed() const { return FormatInfo(m_eFormat).bCoded; }
    // u8 and s8: what XOR makes a byte unsigned, as an 8-bit WAV holds it (silence 0x80): 0 for
    // u8, 0x80 for s8. 0 for the formats heard as 16 bits.
    std::uint8_t ToUnsigned() const
    {
        const CSampleFormatInfo& f = FormatInfo(m_eFormat);
        return f.nPreviewBits == 8 ? static_cast<std::uint8_t>(f.nSilence ^ 0x80) : 0;
    }

    std::int32_t m_nRate;
    ESampleFormat m_eFormat = ESampleFormat::U8;
    std::unique_ptr<std::uint8_t[]> m_flipped;  // S8 bytes made unsigned, or the decoded samples' bytes
    std::unique_ptr<CSampleDecoder> m_decoder;  // ulaw and ima4
    std::vector<std::int16_t> m_decoded;
    std::uint64_t m_nCount = 0;  // bytes in
    std::uint64_t m_nPut = 0;    // bytes in
    std::uint64_t m_nWritten = 0;  // bytes of WAV data out
    std::uint64_t m_nData = 0;     // bytes of WAV data promised
};

// The same bytes to two sinks; both are completed before either is put in place.
class CTeeSink : public ISampleSink {
public:
    CTeeSink(ISampleSink& first, ISampleSink& second) : m_first(first), m_second(second) {}
    bool TakesCodecStart() const override { return m_first.TakesCodecStart() && m_second.TakesCodecStart(); }
    EExportResult Begin(const CStreamHeader& header) override;
    bool Put(const std::uint8_t* bytes, std::size_t count) override;
    bool End() override;
    bool Commit() override;
    void Abort() override;

private:
    ISampleSink& m_first;
    ISampleSink& m_second;
};

// Counts what passes on to another sink: the bytes, and the samples as the conversion's layout
// says them (the exact conversion has none: it writes a byte a sample).
class CCountingSink : public CForwardingSink {
public:
    using CForwardingSink::CForwardingSink;
    EExportResult Begin(const CStreamHeader& header) override
    {
        if (header.layout) {
            m_nSamples = header.layout->nSamples;
            m_bAnnounced = true;
        }
        return m_next.Begin(header);
    }
    bool Put(const std::uint8_t* bytes, std::size_t count) override
    {
        m_nBytes += count;
        return m_next.Put(bytes, count);
    }
    std::uint64_t Bytes() const { return m_nBytes; }
    std::uint64_t Samples() const { return m_bAnnounced ? m_nSamples : m_nBytes; }

private:
    std::uint64_t m_nBytes = 0;
    std::uint64_t m_nSamples = 0;
    bool m_bAnnounced = false;
};

// A buffer of count elements, or nullptr, with the out-of-memory message shown, when memory (or
// the test limit) refuses it.
std::unique_ptr<char[]> AllocateText(std::size_t count);

// Reports a sink that was given another number of bytes than it was promised: a fault of the
// program, never to end in a silently wrong file.
bool CountMismatch(COutputFile& out, std::uint64_t promised, std::uint64_t given);

namespace testing {
// Makes every export buffer allocation of more than nBytes fail (SIZE_MAX: none fails).
void SetAllocationLimit(std::size_t nBytes);
std::size_t AllocationLimit();
}  // namespace testing

}  // namespace quavel
