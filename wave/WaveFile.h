// CWaveFile: opens a RIFF/WAVE file, finds its "fmt " and "data" chunks, adopts the sample
// format and delivers the sample data, whole or in ranges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quavel {

// Where the bytes of a WAV come from: a file, or memory (so a broken header is a short test).
class IByteSource {
public:
    virtual ~IByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Reads up to count bytes at offset; returns how many arrived (fewer at the end, 0 on error).
    // May be called from two threads at once: an export reads two parts of the data side by side.
    virtual std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) = 0;
    // 0 when released cleanly, otherwise a nonzero error code.
    virtual int Release() { return 0; }
    // True when the bytes may no longer be those that were opened: the file has been written to
    // or cut since. Bytes in memory never change.
    virtual bool Changed() const { return false; }
    // True when the bytes come from the file with this device and inode number.
    virtual bool IsFile(std::uint64_t /*dev*/, std::uint64_t /*ino*/) const { return false; }
};

std::unique_ptr<IByteSource> MakeMemorySource(std::vector<std::uint8_t> bytes);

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
    int Fail(int code, const char* text);
    int Walk();

    std::string m_strPath;
};

}  // namespace quavel
