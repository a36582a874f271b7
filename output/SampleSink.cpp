#include "output/SampleSink.h"

#include "output/HexText.h"
#include "base/Message.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <new>

namespace quavel {

namespace {
std::atomic<std::size_t> g_nAllocationLimit{std::numeric_limits<std::size_t>::max()};
}  // namespace

namespace testing {
void SetAllocationLimit(std::size_t nBytes)
{
    g_nAllocationLimit = nBytes;
}
std::size_t AllocationLimit()
{
    return g_nAllocationLimit.load(std::memory_order_relaxed);
}
}  // namespace testing
namespace {

// The hex text is built in blocks of this many records: small enough that a block is still in
// the cache when it is written.
constexpr std::size_t kTextBlock = 1u << 17;
// ... and starts on a page boundary, as the file's pages do: the kernel copies it fastest so.
constexpr std::size_t kPage = 4096;

void PutU16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

void PutU32(std::uint8_t* p, std::uint32_t v)
{
    PutU16(p, v & 0xFFFF);
    PutU16(p + 2, v >> 16);
}

}  // namespace

std::unique_ptr<char[]> AllocateText(std::size_t count)
{
    std::unique_ptr<char[]> buffer;
    if (count <= testing::AllocationLimit())
        buffer.reset(new (std::nothrow) char[count]);
    if (!buffer)
        ReportFault({EFault::OutOfMemory, {}, {}, {}, EMessageIcon::Exclamation, true});
    return buffer;
}

bool CountMismatch(COutputFile& out, std::uint64_t promised, std::uint64_t given)
{
    if (promised == given)
        return false;
    ReportFault({EFault::CountMismatch, out.Name(), std::to_string(promised), {}, EMessageIcon::Stop});
    return true;
}

// ---- hex text ----

char* CHexTextSink::Text() const
{
    const auto misalign = reinterpret_cast<std::uintptr_t>(m_text.get()) % kPage;
    return m_text.get() + (misalign ? kPage - misalign : 0);
}

EExportResult CHexTextSink::Begin(const CStreamHeader& header)
{
    const std::uint64_t count = header.nBytes;
    m_text = AllocateText(kTextBlock * kRecordSize + 8 + kPage);
    if (!m_text)
        return EExportResult::NoMemory;
    if (count <= (std::numeric_limits<std::uint64_t>::max() - 1) / kRecordSize)
        m_out.Reserve(count * kRecordSize + 1);
    return EExportResult::Written;
}

bool CHexTextSink::Put(const std::uint8_t* bytes, std::size_t count)
{
    while (count > 0) {
        const std::size_t n = std::min(count, kTextBlock);
        if (!m_out.Write(Text(), BuildRecords(bytes, n, Text())))
            return false;
        bytes += n;
        count -= n;
    }
    return true;
}

bool CHexTextSink::End()
{
    static const char zero = 0;
    return m_out.Write(&zero, 1);
}

// ---- preview WAV ----

EExportResult CPreviewWavSink::Begin(const CStreamHeader& header)
{
    const std::uint64_t count = header.nBytes;
    m_eFormat = header.eFormat;
    m_nCount = count;
    // ulaw and ima4 are heard as the 16-bit samples they decode to; without a layout's count,
    // every ima4 byte holds two.
    const std::uint64_t samples = header.layout ? header.layout->nSamples : SamplesInBytes(m_eFormat, count);
    m_nData = Compressed() ? 2 * samples : count;
    // The RIFF size counts the form type, two chunk headers, the data and its pad byte.
    if (m_nData > 0xFFFFFFFFull - 4 - 24 - 8 - 1) {
        ReportFault({EFault::TooLargeForWave, m_out.Name(), {}, {}, EMessageIcon::Stop});
        return EExportResult::Refused;
    }
    if (ToUnsigned() != 0 || Compressed()) {
        m_flipped.reset(new (std::nothrow) std::uint8_t[kTextBlock]);
        if (!m_flipped) {
            ReportFault({EFault::OutOfMemory, {}, {}, {}, EMessageIcon::Exclamation, true});
            return EExportResult::NoMemory;
        }
    }
    if (Compressed())
        m_decoder = std::make_unique<CSampleDecoder>(m_eFormat, samples, header.start);
    const auto dataSize = static_cast<std::uint32_t>(m_nData);
    const auto rate = static_cast<std::uint32_t>(m_nRate);
    std::uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    PutU32(h + 4, 4 + 24 + 8 + dataSize + (dataSize & 1));
    PutU32(h + 16, 16);
    PutU16(h + 20, 1);     // PCM
    PutU16(h + 22, 1);     // one channel
    const std::uint32_t width = FormatInfo(m_eFormat).nPreviewBits / 8;
    PutU32(h + 24, rate);
    PutU32(h + 28, rate * width);  // bytes per second
    PutU16(h + 32, width);         // block align
    PutU16(h + 34, 8 * width);     // bits per sample
    h[36] = 'd', h[37] = 'a', h[38] = 't', h[39] = 'a';
    PutU32(h + 40, dataSize);
    return m_out.Write(h, sizeof h) ? EExportResult::Written : EExportResult::WriteFailed;
}

bool CPreviewWavSink::Put(const std::uint8_t* bytes, std::size_t count)
{
    m_nPut += count;
    const std::uint8_t flip = ToUnsigned();
    if (flip == 0 && !Compressed()) {
        m_nWritten += count;
        return m_out.Write(bytes, count);
    }
    while (count > 0) {
        // A byte of ima4 is two samples, four bytes of WAV.
        const std::size_t n = std::min(count, Compressed() ? kTextBlock / 4 : kTextBlock);
        std::size_t out = n;
        if (Compressed()) {
            m_decoded.clear();
            m_decoder->Decode(bytes, n, m_decoded);
            out = 2 * m_decoded.size();
            for (std::size_t i = 0; i < m_decoded.size(); ++i) {
                const auto v = static_cast<std::uint16_t>(m_decoded[i]);
                m_flipped[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
                m_flipped[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
            }
        } else {
            // An 8-bit WAV holds unsigned samples: two's complement with its top bit turned.
            for (std::size_t i = 0; i < n; ++i)
                m_flipped[i] = static_cast<std::uint8_t>(bytes[i] ^ flip);
        }
        m_nWritten += out;
        if (!m_out.Write(m_flipped.get(), out))
            return false;
        bytes += n;
        count -= n;
    }
    return true;
}

bool CPreviewWavSink::End()
{
    if (CountMismatch(m_out, m_nCount, m_nPut) || CountMismatch(m_out, m_nData, m_nWritten))
        return false;
    static const std::uint8_t pad = 0;
    return m_nWritten % 2 == 0 || m_out.Write(&pad, 1);
}

// ---- both ----

EExportResult CTeeSink::Begin(const CStreamHeader& header)
{
    EExportResult r = m_first.Begin(header);
    return r == EExportResult::Written ? m_second.Begin(header) : r;
}

bool CTeeSink::Put(const std::uint8_t* bytes, std::size_t count)
{
    return m_first.Put(bytes, count) && m_second.Put(bytes, count);
}

bool CTeeSink::End()
{
    return m_first.End() && m_second.End();
}

bool CTeeSink::Commit()
{
    if (!m_first.Commit()) {
        m_second.Abort();
        return false;
    }
    return m_second.Commit();
}

void CTeeSink::Abort()
{
    m_first.Abort();
    m_second.Abort();
}

}  // namespace quavel
