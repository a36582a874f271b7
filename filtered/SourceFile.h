// A sound file held open for a decoder that reads through callbacks (libsndfile's virtual I/O):
// read where the decoder last stopped or at an offset of its own, its length asked of the file
// each time, as a decoder's own file code would. One open file serves every pass.
#pragma once

#include "filtered/Pipeline.h"
#include "os/File.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace quavel {

// What a source keeps of its file to tell later whether it is still the file it opened.
inline CSoundStamp SoundStampOf(const os::CFileStat& st)
{
    return CSoundStamp{st.id.nVolume, st.id.nIndex, st.nSize, st.nModifiedSec, st.nModifiedNsec};
}

class CSourceFile {
public:
    CSourceFile() = default;
    ~CSourceFile() { Close(); }
    CSourceFile(const CSourceFile&) = delete;
    CSourceFile& operator=(const CSourceFile&) = delete;

    // Non-blocking, so that a FIFO or a device is refused instead of waited on; false with errno.
    bool Open(const std::string& path)
    {
        Close();
        m_nFd = os::OpenRead(path, true);
        return m_nFd >= 0;
    }
    void Close()
    {
        if (m_nFd >= 0)
            os::Close(m_nFd);
        m_nFd = -1;
        m_nPos = 0;
    }
    bool IsOpen() const { return m_nFd >= 0; }
    bool Stat(os::CFileStat& st) const { return m_nFd >= 0 && os::StatOf(m_nFd, st); }

    std::int64_t Length() const
    {
        os::CFileStat st;
        return Stat(st) ? static_cast<std::int64_t>(st.nSize) : -1;
    }
    // whence is SEEK_SET, SEEK_CUR or SEEK_END; the new position, or -1 before the start.
    std::int64_t Seek(std::int64_t offset, int whence)
    {
        const std::int64_t base = whence == SEEK_CUR ? m_nPos : whence == SEEK_END ? Length() : 0;
        if (base < 0 || (offset < 0 && base + offset < 0))
            return -1;
        m_nPos = base + offset;
        return m_nPos;
    }
    std::int64_t Tell() const { return m_nPos; }
    // Up to count bytes from the position, which moves past them; fewer only at the end.
    std::int64_t Read(void* out, std::int64_t count)
    {
        const std::int64_t n = count > 0 ? static_cast<std::int64_t>(Peek(static_cast<std::uint64_t>(m_nPos), out,
                                                                         static_cast<std::size_t>(count)))
                                         : 0;
        m_nPos += n;
        return n;
    }
    // Up to size bytes from offset, the position left where it is; how many came.
    std::size_t Peek(std::uint64_t offset, void* out, std::size_t size) const
    {
        std::size_t done = 0;
        auto* bytes = static_cast<unsigned char*>(out);
        while (m_nFd >= 0 && done < size) {
            const std::int64_t n = os::ReadAt(m_nFd, bytes + done, size - done, offset + done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }

private:
    int m_nFd = -1;
    std::int64_t m_nPos = 0;
};

}  // namespace quavel
