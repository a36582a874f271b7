#include "output/OutputFile.h"

#include "base/ByteSource.h"
#include "base/Message.h"
#include "base/TempFiles.h"
#include "output/BaseName.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <ostream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

// Tests stop a real process in the middle of a save: with QUAVEL_TEST_HOLD naming a file, the
// first write of an output (a file, or a stream such as the bank's spool) creates that file, and the process waits there for its signal.
void HoldIfAsked()
{
    static const char* const ready = std::getenv("QUAVEL_TEST_HOLD");
    if (!ready || !*ready)
        return;
    const int fd = ::open(ready, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0)
        ::close(fd);
    for (;;)
        ::pause();
}

// The descriptor of this process a path names ("/dev/fd/1", "/proc/self/fd/1"), or -1.
int OwnDescriptor(const std::string& p)
{
    const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
    for (const std::string& prefix : {std::string("/proc/self/fd/"), std::string("/proc/thread-self/fd/"),
                                      std::string("/dev/fd/"), own}) {
        if (p.size() <= prefix.size() || p.compare(0, prefix.size(), prefix) != 0 || p.size() - prefix.size() > 9)
            continue;
        int fd = 0;
        for (std::size_t i = prefix.size(); i < p.size(); ++i) {
            if (p[i] < '0' || p[i] > '9')
                return -1;
            fd = fd * 10 + (p[i] - '0');
        }
        return fd;
    }
    return -1;
}

struct CTarget {
    std::string strPath;
    bool bExists = false;
    bool bRegular = false;
    bool bThroughProc = false;  // /dev/stdout and its kind: a view of an open descriptor
    int nInherited = -1;        // the descriptor of this process the path led to
    struct stat st {};
};

// Follows symbolic links, so that the file behind a link is replaced and the link stays.
bool ResolveTarget(const std::string& path, CTarget& target)
{
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        if (p.rfind("/proc/", 0) == 0 || p.rfind("/dev/fd/", 0) == 0)
            target.bThroughProc = true;
        if (const int fd = OwnDescriptor(p); fd >= 0)
            target.nInherited = fd;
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
            return ::stat(path.c_str(), &target.st) == 0;
        }
        p = link[0] == '/' ? link : DirName(p) + "/" + link;
    }
    return false;  // a loop of links
}

// A name for a temporary file beside target: ".NAME.quavel-XXXXXXXXXXXX.tmp".
std::string TempName(const std::string& target)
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
    char suffix[20];
    std::snprintf(suffix, sizeof suffix, "%012llx", static_cast<unsigned long long>(rng() & 0xffffffffffffULL));
    return DirName(target) + "/." + base + ".quavel-" + suffix + ".tmp";
}

// Makes a new name for a file: create(candidate) returns 0, or the errno, EEXIST to try another
// name. The name is registered for removal on a signal before the file exists.
int MakeNamed(const std::string& target, std::string& tempPath, int& slot,
              const std::function<int(const std::string&)>& create)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = TempName(target);
        slot = RegisterTempFile(candidate.c_str());
        const int err = create(candidate);
        if (err == 0) {
            tempPath = candidate;
            return 0;
        }
        ReleaseTempFile(slot);
        slot = -1;
        if (err != EEXIST)
            return err;
    }
    return EEXIST;
}

// Linking a file with no name needs /proc; without it the temporary file is a named one.
bool CanLinkUnnamed()
{
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

int LinkAs(int fd, const std::string& path)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// The folder's entry for a renamed or linked file reaches the disk only with the folder. A
// filesystem that cannot sync a folder has nothing more to offer: not a failed save.
void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

void ShowFileOpenError(const std::string& path)
{
    ReportFault({EFault::OutputOpenFailed, path, {}, {}, EMessageIcon::Exclamation, true});
}

COutputFile::~COutputFile()
{
    Abort();
}

// Standard output reopened by its name ("/dev/stdout") is the shell's descriptor: written through
// it, a file opened for appending is appended to and none is cut short.
bool COutputFile::OpenInherited(int inherited)
{
    const int flags = ::fcntl(inherited, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
        return false;
    m_fd = ::fcntl(inherited, F_DUPFD_CLOEXEC, 3);
    if (m_fd < 0)
        return false;
    struct stat st {};
    if (::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode)) {
        m_bInPlace = true;
        m_nKeep = static_cast<std::uint64_t>(st.st_size);
        m_nStart = (flags & O_APPEND) ? -1 : ::lseek(m_fd, 0, SEEK_CUR);
    }
    return true;
}

bool COutputFile::OpenFile(const std::string& path, const IByteSource* reading)
{
    IgnoreFileSizeSignal();
    m_strPath = path;
    m_bFailed = false;
    m_bInPlace = false;
    m_bUnnamed = false;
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
    if (target.nInherited >= 0 && target.bExists) {
        if (isInput || !OpenInherited(target.nInherited)) {
            ShowFileOpenError(path);
            return false;
        }
        return true;
    }
    if (target.bExists && !target.bRegular) {
        if (isInput) {
            ShowFileOpenError(path);
            return false;
        }
        // A FIFO, a terminal, a device: there is nothing to replace, so it is written as it is.
        m_fd = ::open(m_strTarget.c_str(), O_WRONLY | O_CLOEXEC);
        if (m_fd < 0) {
            ShowFileOpenError(path);
            return false;
        }
        return true;
    }

    // A file the user may not write to is not replaced behind his back by a rename.
    if (target.bExists && ::faccessat(AT_FDCWD, m_strTarget.c_str(), W_OK, AT_EACCESS) != 0) {
        ShowFileOpenError(path);
        return false;
    }
    // A folder that refuses new files refuses the save, even where the target itself could be
    // written: written in place, a failure part way would lose the file the save replaces.
    if (CanLinkUnnamed()) {
        m_fd = ::open(DirName(m_strTarget).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        m_bUnnamed = m_fd >= 0;
    }
    if (m_fd < 0) {
        MakeNamed(m_strTarget, m_strTemp, m_nTempSlot, [this](const std::string& name) {
            m_fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            return m_fd >= 0 ? 0 : errno;
        });
    }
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

void COutputFile::OpenStream(std::ostream& stream, const std::string& name)
{
    m_strPath = name;
    m_pStream = &stream;
    m_bFailed = false;
    m_nWritten = 0;
    m_nReserved = 0;
}

void COutputFile::ShowWriteError(int err)
{
    if (err == ENOSPC || err == EDQUOT || err == EFBIG)
        ReportFault({EFault::DiskFull, m_strPath, {}, {}, EMessageIcon::Stop});
    else
        ReportFault({EFault::WriteFailed, m_strPath, std::strerror(err), {}, EMessageIcon::Stop});
}

void COutputFile::Reserve(std::uint64_t totalBytes)
{
    // Only a temporary file: a file written directly would be left at full length when the
    // export fails.
#if defined(__linux__)
    if (m_fd >= 0 && !m_bInPlace && (m_bUnnamed || !m_strTemp.empty()) && totalBytes > 0 &&
        totalBytes <= std::uint64_t{INT64_MAX} && ::fallocate(m_fd, 0, 0, static_cast<off_t>(totalBytes)) == 0)
        m_nReserved = totalBytes;
#else
    // fallocate is Linux's: elsewhere (the WebAssembly module's memory file system) a full disk
    // is met while writing, as on a file system that cannot reserve.
    (void)totalBytes;
#endif
}

bool COutputFile::Write(const void* data, std::size_t count)
{
    if (m_bFailed)
        return false;
    if (m_pStream) {
        if (m_nWritten == 0)
            HoldIfAsked();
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
    const bool first = m_nWritten == 0;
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
    if (first)
        HoldIfAsked();
    return true;
}

// Renames the named temporary file over the target: 0, or the errno of the failure.
int COutputFile::RenameTemp()
{
    const int err = ::rename(m_strTemp.c_str(), m_strTarget.c_str()) == 0 ? 0 : errno;
    if (err == 0)
        m_strTemp.clear();  // gone by that name: nothing left to remove
    DropTemp();
    return err;
}

// Gives the finished unnamed file fd the target's name: 0, or the errno of the failure.
int COutputFile::Place(int fd)
{
    const int err = LinkAs(fd, m_strTarget);
    if (err != EEXIST)
        return err;
    // A link cannot replace an existing file: the file is linked beside it, then renamed.
    if (const int made = MakeNamed(m_strTarget, m_strTemp, m_nTempSlot, [fd](const std::string& name) { return LinkAs(fd, name); });
        made != 0)
        return made;
    return RenameTemp();
}

void COutputFile::DropTemp()
{
    if (!m_strTemp.empty())
        ::unlink(m_strTemp.c_str());
    ReleaseTempFile(m_nTempSlot);
    m_nTempSlot = -1;
    m_strTemp.clear();
}

COutputFile::COutputFile(COutputFile&& other) noexcept
    : m_strPath(std::move(other.m_strPath)), m_strTarget(std::move(other.m_strTarget)),
      m_strTemp(std::exchange(other.m_strTemp, {})), m_nTempSlot(std::exchange(other.m_nTempSlot, -1)),
      m_pStream(std::exchange(other.m_pStream, nullptr)), m_fd(std::exchange(other.m_fd, -1)),
      m_bFailed(other.m_bFailed), m_bUnnamed(other.m_bUnnamed), m_bSync(other.m_bSync), m_bInPlace(other.m_bInPlace),
      m_nKeep(other.m_nKeep), m_nStart(other.m_nStart), m_nWritten(other.m_nWritten), m_nReserved(other.m_nReserved),
      m_pGroup(std::exchange(other.m_pGroup, nullptr))
{
}

bool COutputFile::Commit()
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
    const int err = Complete();
    if (err == 0 && m_pGroup && (m_bUnnamed || !m_strTemp.empty())) {
        COutputGroup& group = *std::exchange(m_pGroup, nullptr);
        group.m_files.push_back(std::move(*this));
        return true;
    }
    return Settle(err);
}

// The data on the disk, the name not yet given: 0, or the errno of the failure.
int COutputFile::Complete()
{
    // Room taken for more than was written is given back: the file ends where the text ends.
    if (m_nReserved > m_nWritten && ::ftruncate(m_fd, static_cast<off_t>(m_nWritten)) != 0)
        return errno;
    // The data reach the disk before the name does: after a power cut the name holds the old
    // text or the whole new one, never an empty file.
    if ((m_bUnnamed || !m_strTemp.empty()) && m_bSync && ::fsync(m_fd) != 0)
        return errno;
    return 0;
}

// Puts the completed file in the target's place, or with err (a failure before) throws it away.
bool COutputFile::Settle(int err)
{
    const bool replaces = m_bUnnamed || !m_strTemp.empty();
    if (err == 0 && m_bUnnamed)
        err = Place(m_fd);
    if (::close(m_fd) != 0 && err == 0)
        err = errno;
    m_fd = -1;
    if (err == 0 && !m_strTemp.empty())
        err = RenameTemp();
    DropTemp();
    if (err != 0) {
        ShowWriteError(err);
        return false;
    }
    if (replaces && m_bSync)
        SyncFolder(DirName(m_strTarget));
    return true;
}

bool COutputGroup::CommitAll()
{
    std::vector<COutputFile> files = std::move(m_files);
    m_files.clear();
    for (COutputFile& file : files)
        if (!file.Settle(0))
            return false;  // the rest go with files, thrown away
    return true;
}

void COutputFile::Abort()
{
    m_pStream = nullptr;
    if (m_fd >= 0) {
        // A file written in place keeps what it held: the part of a failed text is taken off.
        struct stat st {};
        if (m_bInPlace && ::fstat(m_fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > m_nKeep)
            (void)::ftruncate(m_fd, static_cast<off_t>(m_nKeep));
        if (m_bInPlace && m_nStart >= 0)
            (void)::lseek(m_fd, m_nStart, SEEK_SET);
        ::close(m_fd);
        m_fd = -1;
    }
    DropTemp();
}

}  // namespace quavel
