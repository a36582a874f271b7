#include "wave/WaveFile.h"

#include "base/Message.h"
#include "wave/RiffWalk.h"

#include "os/File.h"

#include <algorithm>
#include <cstring>

namespace quavel {
namespace {

class CFileSource final : public IByteSource {
public:
    CFileSource(int fd, const os::CFileStat& st) : m_fd(fd), m_stat(st) {}
    ~CFileSource() override
    {
        if (m_fd >= 0)
            os::Close(m_fd);
    }
    std::uint64_t Size() const override { return m_stat.nSize; }
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override
    {
        std::size_t done = 0;
        auto* out = static_cast<unsigned char*>(buffer);
        while (done < count) {
            const std::int64_t n = os::ReadAt(m_fd, out + done, count - done, offset + done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }
    bool Changed() const override
    {
        os::CFileStat st;
        if (m_fd < 0 || !os::StatOf(m_fd, st))
            return true;
        return st.nSize != m_stat.nSize || st.nModifiedSec != m_stat.nModifiedSec ||
               st.nModifiedNsec != m_stat.nModifiedNsec;
    }
    bool IsFile(std::uint64_t dev, std::uint64_t ino) const override { return m_stat.id == os::CFileId{dev, ino}; }
    int Release() override
    {
        int fd = m_fd;
        m_fd = -1;
        return fd >= 0 && os::Close(fd) != 0 ? kWaveErrCannotClose : 0;
    }

private:
    int m_fd;
    os::CFileStat m_stat;  // as it was opened
};

}  // namespace

CWaveFile::~CWaveFile() = default;

int CWaveFile::Fail(int code, EFault fault, EWaveProblem problem, const std::string& path)
{
    CFault f;
    f.eFault = fault;
    f.strPath = path;
    f.eWaveProblem = problem;
    ReportFault(f);
    return code;
}

int CWaveFile::Open(const std::string& path)
{
    m_dwSize = 0;
    m_dwDeclaredSize = 0;
    if (path.empty())
        return Fail(kWaveErrEmptyPath, EFault::WaveNotReadable, EWaveProblem::EmptyPath, path);

    // Non-blocking, so that a FIFO chosen by mistake is refused instead of waiting for a writer.
    int fd = os::OpenRead(path, true);
    os::CFileStat st;
    if (fd >= 0 && (!os::StatOf(fd, st) || st.eKind != os::EKind::Regular)) {
        os::Close(fd);
        fd = -1;
    }
    if (fd < 0)
        return Fail(kWaveErrCannotOpen, EFault::WaveOpenFailed, EWaveProblem::None, path);
    return Open(std::make_unique<CFileSource>(fd, st), path);
}

int CWaveFile::Open(std::unique_ptr<IByteSource> source, const std::string& name)
{
    m_dwSize = 0;
    m_dwDeclaredSize = 0;
    m_strPath = name;
    m_hmmio = std::move(source);
    return Walk();
}

int CWaveFile::Walk()
{
    CRiffWalker walker(*m_hmmio);

    m_ckRiff = {};
    m_ckRiff.fccType = FourCC("WAVE");
    if (!walker.FindRiff(m_ckRiff))
        return Fail(kWaveErrChunkNotFound, EFault::WaveNotReadable, EWaveProblem::NotRiffWave, m_strPath);

    m_ck = {};
    m_ck.ckid = FourCC("fmt ");
    if (!walker.FindChunk(m_ck, m_ckRiff))
        return Fail(kWaveErrChunkNotFound, EFault::WaveNotReadable, EWaveProblem::NoFormatChunk, m_strPath);

    m_wfx = {};
    m_nFormatSize = m_ck.cksize;
    m_wSubFormat = 0;
    // The first 18 bytes, and the first two of an extensible format's sub-format GUID (at 24).
    std::uint8_t raw[26] = {};
    std::size_t want = std::min<std::uint32_t>(m_ck.cksize, 18);
    std::size_t got = walker.Read(raw, std::min<std::uint32_t>(m_ck.cksize, sizeof raw));
    if (got < want)
        return Fail(kWaveErrShortFormat, EFault::WaveNotReadable, EWaveProblem::ShortFormatChunk, m_strPath);
    auto u16 = [&](int at) { return static_cast<std::uint16_t>(raw[at] | raw[at + 1] << 8); };
    auto u32 = [&](int at) { return static_cast<std::uint32_t>(u16(at) | std::uint32_t{u16(at + 2)} << 16); };
    m_wfx.wFormatTag = u16(0);
    m_wfx.nChannels = u16(2);
    m_wfx.nSamplesPerSec = u32(4);
    m_wfx.nAvgBytesPerSec = u32(8);
    m_wfx.nBlockAlign = u16(12);
    m_wfx.wBitsPerSample = u16(14);
    m_wfx.cbSize = u16(16);
    if (got >= 26)
        m_wSubFormat = u16(24);
    walker.Ascend(m_ck);

    m_ck = {};
    m_ck.ckid = FourCC("data");
    if (!walker.FindChunk(m_ck, m_ckRiff))
        return Fail(kWaveErrChunkNotFound, EFault::WaveNotReadable, EWaveProblem::NoDataChunk, m_strPath);

    // A data chunk may be declared longer than the file holds (a recording cut short, a
    // streaming writer that never came back to fix the size): the size is clamped to what is
    // there, so every number shown and every byte written describes real data.
    m_dwDeclaredSize = m_ck.cksize;
    std::uint64_t present = m_hmmio->Size() > m_ck.dwDataOffset ? m_hmmio->Size() - m_ck.dwDataOffset : 0;
    m_dwSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(m_ck.cksize, present));

    // The rate is a 32-bit unsigned field kept in a signed member: a rate of 2^31 or more
    // reads as negative, and every user of it treats a rate below 1 as no rate at all.
    m_nSamplesPerSec = static_cast<std::int32_t>(m_wfx.nSamplesPerSec);
    m_nChannels = m_wfx.nChannels;
    m_nBitsPerSample = m_wfx.wBitsPerSample;
    return 0;
}

int CWaveFile::Close()
{
    if (!m_hmmio)
        return 0;
    int result = m_hmmio->Release();
    m_hmmio.reset();
    if (result != 0)
        Fail(result, EFault::WaveNotReadable, EWaveProblem::CloseFailed, m_strPath);
    return result;
}

std::uint64_t CWaveFile::ReadData(void* buffer)
{
    auto* out = static_cast<unsigned char*>(buffer);
    std::uint64_t done = 0;
    while (done < m_dwSize) {
        std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(m_dwSize - done, 1u << 30));
        std::size_t n = ReadRange(done, out + done, chunk);
        done += n;
        if (n < chunk)
            break;
    }
    return done;
}

std::size_t CWaveFile::ReadRange(std::uint64_t offset, void* buffer, std::size_t count)
{
    if (!m_hmmio || offset >= m_dwSize)
        return 0;
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_dwSize - offset));
    return m_hmmio->ReadAt(m_ck.dwDataOffset + offset, buffer, n);
}

}  // namespace quavel
