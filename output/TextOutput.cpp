#include "output/TextOutput.h"

#include "base/ByteSource.h"
#include "base/Message.h"
#include "output/BaseName.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace quavel {
namespace {

std::string DirName(const std::string& path)
{
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// A file-size limit must end in an error the user is told about, not kill the program and
// leave the temporary file behind.
void IgnoreFileSizeSignal()
{
    static const bool done = [] {
        struct sigaction old {};
        if (sigaction(SIGXFSZ, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
            std::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)done;
}

struct CTarget {
    std::string strPath;
    bool bExists = false;
    bool bRegular = false;
    bool bThroughProc = false;  // /dev/stdout and its kind: a view of an open descriptor
    struct stat st {};
};

// Follows symbolic links, so that the file behind a link is replaced and the link stays.
bool ResolveTarget(const std::string& path, CTarget& target)
{
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        if (p.rfind("/proc/", 0) == 0)
            target.bThroughProc = true;
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) {
            target.strPath = p;
            return errno == ENOENT;
        }
        if (!S_ISLNK(st.st_mode)) {
            target.strPath = p;
            target.bExists = true;
            target.bRegular = S_ISREG(st.st_mode);
            target.st = st;
            return true;
        }
        std::string link(4096, '\0');
        ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= link.size())
            return false;
        link.resize(static_cast<std::size_t>(n));
        if (target.bThroughProc && link[0] != '/') {
            // A descriptor behind /proc that is no file ("pipe:[…]"): written to as it is.
            target.strPath = path;
            target.bExists = true;
            return true;
        }
        p = link[0] == '/' ? link : DirName(p) + "/" + link;
    }
    return false;  // a loop of links
}

int CreateTemp(const std::string& target, std::string& tempPath)
{
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    // Short enough that the temporary name fits wherever the target's name fits; the cut never
    // splits a UTF-8 sequence.
    std::string base = BaseName(target);
    if (base.size() > 100) {
        std::size_t cut = 100;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
            --cut;
        base.resize(cut);
    }
    const std::string prefix = DirName(target) + "/." + base + ".quavel-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[20];
        std::snprintf(suffix, sizeof suffix, "%012llx", static_cast<unsigned long long>(rng() & 0xffffffffffffULL));
        std::string candidate = prefix + suffix + ".tmp";
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            tempPath = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

}  // namespace

void ShowFileOpenError(const std::string& path)
{
    ReportFault({EFault::OutputOpenFailed, path, {}, {}, EMessageIcon::Exclamation, true});
}

CTextOutput::~CTextOutput()
{
    Abort();
}

bool CTextOutput::OpenFile(const std::string& path, const IByteSource* reading)
{
    IgnoreFileSizeSignal();
    m_strPath = path;
    m_bFailed = false;
    m_bInPlace = false;
    m_nWritten = 0;
    m_nReserved = 0;
    CTarget target;
    if (path.empty() || !ResolveTarget(path, target)) {
        ShowFileOpenError(path);
        return false;
    }
    m_strTarget = target.strPath;
    // Writing the input in place would destroy the data before it is read.
    const bool isInput = target.bExists && reading && reading->IsFile(target.st.st_dev, target.st.st_ino);

    if (target.bExists && (!target.bRegular || target.bThroughProc)) {
        if (isInput) {
            ShowFileOpenError(path);
            return false;
        }
        // A FIFO, a terminal, /dev/stdout: there is nothing to replace, so it is written as is.
        m_fd = ::open(m_strTarget.c_str(), O_WRONLY | O_CLOEXEC | (target.bRegular ? O_TRUNC : 0));
        if (m_fd < 0) {
            ShowFileOpenError(path);
            return false;
        }
        m_bInPlace = target.bRegular;
        return true;
    }

    // A file the user may not write to is not replaced behind his back by a rename.
    if (target.bExists && ::faccessat(AT_FDCWD, m_strTarget.c_str(), W_OK, AT_EACCESS) != 0) {
        ShowFileOpenError(path);
        return false;
    }
    // A folder that refuses new files refuses the save, even where the target itself could be
    // written: written in place, a failure part way would lose the file the save replaces.
    m_fd = CreateTemp(m_strTarget, m_strTemp);
    if (m_fd < 0) {
        ShowFileOpenError(path);
        return false;
    }
    if (target.bExists) {
        // The new file takes the place of the old one with the old one's permissions and owner.
        (void)::fchmod(m_fd, target.st.st_mode & 07777);
        if (::fchown(m_fd, target.st.st_uid, target.st.st_gid) != 0)
            (void)::fchmod(m_fd, target.st.st_mode & 0777);
    }
    return true;
}

void CTextOutput::OpenStream(std::ostream& stream, const std::string& name)
{
    m_strPath = name;
    m_pStream = &stream;
    m_bFailed = false;
    m_nWritten = 0;
    m_nReserved = 0;
}

void CTextOutput::ShowWriteError(int err)
{
    if (err == ENOSPC || err == EDQUOT || err == EFBIG)
        ReportFault({EFault::DiskFull, m_strPath, {}, {}, EMessageIcon::Stop});
    else
        ReportFault({EFault::WriteFailed, m_strPath, std::strerror(err), {}, EMessageIcon::Stop});
}

void CTextOutput::Reserve(std::uint64_t totalBytes)
{
    // Only the temporary file: a file written directly would be left at full length when the
    // export fails.
    if (m_fd >= 0 && !m_strTemp.empty() && totalBytes > 0 && totalBytes <= std::uint64_t{INT64_MAX} &&
        ::fallocate(m_fd, 0, 0, static_cast<off_t>(totalBytes)) == 0)
        m_nReserved = totalBytes;
}

bool CTextOutput::Write(const void* data, std::size_t count)
{
    if (m_bFailed)
        return false;
    if (m_pStream) {
        m_pStream->write(static_cast<const char*>(data), static_cast<std::streamsize>(count));
        if (!*m_pStream) {
            m_bFailed = true;
            ShowWriteError(EIO);
            return false;
        }
        m_nWritten += count;
        return true;
    }
    if (m_fd < 0) {
        m_bFailed = true;
        return false;
    }
    const auto* p = static_cast<const char*>(data);
    while (count > 0) {
        ssize_t n = ::write(m_fd, p, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_bFailed = true;
            ShowWriteError(n == 0 ? ENOSPC : errno);  // a write that takes nothing: the disk is full
            return false;
        }
        p += n;
        count -= static_cast<std::size_t>(n);
        m_nWritten += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool CTextOutput::Commit()
{
    if (m_bFailed) {
        Abort();
        return false;
    }
    if (m_pStream) {
        m_pStream->flush();
        bool ok = static_cast<bool>(*m_pStream);
        m_pStream = nullptr;
        if (!ok)
            ShowWriteError(EIO);
        return ok;
    }
    if (m_fd < 0)
        return false;
    int fd = m_fd;
    m_fd = -1;
    // Room taken for more than was written is given back: the file ends where the text ends.
    int err = 0;
    if (m_nReserved > m_nWritten && ::ftruncate(fd, static_cast<off_t>(m_nWritten)) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0) {
        ShowWriteError(err);
        if (!m_strTemp.empty())
            ::unlink(m_strTemp.c_str());
        else if (m_bInPlace)
            (void)::truncate(m_strTarget.c_str(), 0);
        m_strTemp.clear();
        return false;
    }
    if (!m_strTemp.empty()) {
        if (::rename(m_strTemp.c_str(), m_strTarget.c_str()) != 0) {
            ShowWriteError(errno);
            ::unlink(m_strTemp.c_str());
            m_strTemp.clear();
            return false;
        }
        m_strTemp.clear();
    }
    return true;
}

void CTextOutput::Abort()
{
    m_pStream = nullptr;
    if (m_fd >= 0) {
        // A target written in place was emptied when it was opened: it is left empty rather
        // than holding a text cut off part way, which could pass for a whole one.
        if (m_bInPlace)
            (void)::ftruncate(m_fd, 0);
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_strTemp.empty()) {
        ::unlink(m_strTemp.c_str());
        m_strTemp.clear();
    }
}

}  // namespace quavel
