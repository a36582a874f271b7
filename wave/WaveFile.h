// CWaveFile: opens a RIFF/WAVE file, finds its "fmt " and "data" chunks, adopts the sample
// format and delivers the sample data, whole or in ranges.
#pragma once

#include "base/ByteSource.h"
#include "base/Fault.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quavel {

// One chunk as the walk saw it.
struct CChunkInfo {
    std::uint32_t ckid = 0;
    std::uint32_t cksize = 0;        // as declared in the chunk header
    std::uint32_t fccType = 0;       // form type, for RIFF chunks
    std::uint64_t dwDataOffset = 0;  // file offset of the payload
};

// The first 18 bytes of the "fmt " payload.
struct CWaveFormatEx {
    std::uint16_t wFormatTag = 0;
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
    std::uint16_t cbSize = 0;
};

// Results of Open and Close besides 0.
enum : int {
    kWaveErrEmptyPath = 257,
    kWaveErrCannotOpen = 258,
    kWaveErrShortFormat = 261,
    kWaveErrCannotClose = 262,
    kWaveErrChunkNotFound = 265,
};

class CWaveFile {
public:
    CWaveFile() = default;
    virtual ~CWaveFile();
    CWaveFile(const CWaveFile&) = delete;
    CWaveFile& operator=(const CWaveFile&) = delete;

    // 0 on success; otherwise a message has been shown and the result is nonzero.
    int Open(const std::string& path);
    // The same walk over bytes from elsewhere; strName stands for the path in messages.
    int Open(std::unique_ptr<IByteSource> source, const std::string& name = {});
    int Close();

    // Fills buffer (at least m_dwSize bytes) with the data payload from its first byte.
    std::uint64_t ReadData(void* buffer);
    // Up to count payload bytes from offset within the payload; returns how many arrived.
    std::size_t ReadRange(std::uint64_t offset, void* buffer, std::size_t count);

    bool IsOpen() const { return m_hmmio != nullptr; }
    bool SourceChanged() const { return m_hmmio && m_hmmio->Changed(); }
    const std::string& Path() const { return m_strPath; }

    CChunkInfo m_ckRiff;
    CChunkInfo m_ck;
    std::unique_ptr<IByteSource> m_hmmio;
    CWaveFormatEx m_wfx;
    // The data payload's size: as declared, but never more than the bytes the file holds.
    std::uint32_t m_dwSize = 0;
    // The declared size, for a reader that wants to tell the user the file is short.
    std::uint32_t m_dwDeclaredSize = 0;
    std::int32_t m_nSamplesPerSec = 0;
    std::int32_t m_nChannels = 0;
    std::int32_t m_nBitsPerSample = 0;
    // The "fmt " chunk's declared size, and the first two bytes of its sub-format GUID where an
    // extensible format (0xFFFE) has one (0 otherwise): 1 says PCM.
    std::uint32_t m_nFormatSize = 0;
    std::uint16_t m_wSubFormat = 0;

private:
    int Fail(int code, EFault fault, EWaveProblem problem, const std::string& path);
    int Walk();

    std::string m_strPath;
};

}  // namespace quavel
