/*
 * Implements the os file calls over POSIX system calls, each a thin wrapper that returns the
 * system's own result and leaves errno as the call set it. Fill turns a struct stat into CFileStat
 * for StatOf and StatPath, and ResolveTarget walks links with lstat and readlink, noting paths
 * that name this process's own descriptors through OwnDescriptor. Unnamed temporary files and
 * spools use O_TMPFILE where it is defined and /proc/self/fd is searchable, and are later reached
 * by name as /proc/self/fd/N; otherwise spools fall back to a mkostemp file.
 */
#include "os/File.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quavel::os {
namespace {

EKind KindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return EKind::Regular;
    if (S_ISDIR(mode))
        return EKind::Folder;
    if (S_ISFIFO(mode))
        return EKind::Fifo;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return EKind::Device;
    if (S_ISSOCK(mode))
        return EKind::Socket;
    // Only reached after lstat: stat and fstat report what a link leads to, never the link.
    if (S_ISLNK(mode))
        return EKind::Link;
    return EKind::Other;
}

void Fill(const struct stat& st, CFileStat& out)
{
    out.eKind = KindOf(st.st_mode);
    out.nSize = static_cast<std::uint64_t>(st.st_size);
    out.id = CFileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
#if defined(__APPLE__)
    out.nModifiedSec = st.st_mtimespec.tv_sec;
    out.nModifiedNsec = st.st_mtimespec.tv_nsec;
#else
    out.nModifiedSec = st.st_mtim.tv_sec;
    out.nModifiedNsec = st.st_mtim.tv_nsec;
#endif
    out.nMode = static_cast<unsigned>(st.st_mode);
    out.nOwner = static_cast<unsigned>(st.st_uid);
    out.nGroup = static_cast<unsigned>(st.st_gid);
}

// Same rule as FolderOf: "a/b" gives "a", "/b" gives "/", "b" gives ".".
std::string DirName(const std::string& path)
{
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// The descriptor of this process a path names ("/dev/fd/1", "/proc/self/fd/1"), or -1.
int OwnDescriptor(const std::string& p)
{
    // The pid form covers a path spelled with this process's number, such as /proc/4021/fd/1 when
    // getpid returns 4021.
    const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
    for (const std::string& prefix : {std::string("/proc/self/fd/"), std::string("/proc/thread-self/fd/"),
                                      std::string("/dev/fd/"), own}) {
        // Nine digits at most keep fd inside an int; "/dev/fd/12" leaves "12" after the 8-byte
        // prefix and gives 12, while "/dev/fd/" alone is skipped.
        if (p.size() <= prefix.size() || p.compare(0, prefix.size(), prefix) != 0 || p.size() - prefix.size() > 9)
            continue;
        int fd = 0;
        for (std::size_t i = prefix.size(); i < p.size(); ++i) {
            // A prefix matched but a non-digit follows: no descriptor, and no later prefix is
            // tried.
            if (p[i] < '0' || p[i] > '9')
                return -1;
            fd = fd * 10 + (p[i] - '0');
        }
        return fd;
    }
    return -1;
}

}  // namespace

int OpenRead(const std::string& path, bool nonBlocking)
{
    // O_NOCTTY keeps a terminal opened here from becoming the process's controlling terminal.
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (nonBlocking ? O_NONBLOCK : 0));
}

int OpenWrite(const std::string& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
}

int CreateNew(const std::string& path)
{
    // Mode 0666 is narrowed by the umask, as for any new file.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

int OpenOrCreate(const std::string& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
}

int Close(int fd)
{
    return ::close(fd);
}

std::int64_t Read(int fd, void* buffer, std::size_t count)
{
    ssize_t n;
    // Retried only on EINTR; a short count is returned as it is, so callers loop for the rest.
    while ((n = ::read(fd, buffer, count)) < 0 && errno == EINTR) {
    }
    return n;
}

std::int64_t ReadAt(int fd, void* buffer, std::size_t count, std::uint64_t offset)
{
    ssize_t n;
    while ((n = ::pread(fd, buffer, count, static_cast<off_t>(offset))) < 0 && errno == EINTR) {
    }
    return n;
}

std::int64_t Write(int fd, const void* data, std::size_t count)
{
    ssize_t n;
    while ((n = ::write(fd, data, count)) < 0 && errno == EINTR) {
    }
    return n;
}

std::int64_t SeekTo(int fd, std::int64_t offset)
{
    return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET);
}

std::int64_t Position(int fd)
{
    return ::lseek(fd, 0, SEEK_CUR);
}

int Truncate(int fd, std::uint64_t size)
{
    return ::ftruncate(fd, static_cast<off_t>(size));
}

int Sync(int fd)
{
    return ::fsync(fd);
}

bool Reserve(int fd, std::uint64_t size)
{
#if defined(__linux__)
    // Mode 0 allocates from offset 0 and grows the file size to size when it is smaller; the bound
    // keeps the cast to off_t from turning negative.
    return size <= std::uint64_t{INT64_MAX} && ::fallocate(fd, 0, 0, static_cast<off_t>(size)) == 0;
#else
    // fallocate is Linux's: elsewhere (the WebAssembly module's memory file system) a full disk
    // is met while writing, as on a file system that cannot reserve.
    (void)fd;
    (void)size;
    return false;
#endif
}

void SyncFolder(const std::string& folder)
{
    // A filesystem that cannot sync a folder has nothing more to offer: not a failed save.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

bool StatOf(int fd, CFileStat& out)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    Fill(st, out);
    return true;
}

bool StatPath(const std::string& path, CFileStat& out, bool follow)
{
    struct stat st {};
    if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
        return false;
    Fill(st, out);
    return true;
}

bool ReadLink(const std::string& path, std::string& link)
{
    // readlink writes no terminating zero, hence the resize; a result that fills all 4096 bytes
    // may be cut short and is taken as failure.
    link.assign(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size())
        return false;
    link.resize(static_cast<std::size_t>(n));
    return true;
}

bool CanWrite(const std::string& path)
{
    // AT_EACCESS checks with the effective user and group, as open would; CanRead uses access,
    // which checks the real ones.
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

bool CanRead(const std::string& path)
{
    return ::access(path.c_str(), R_OK) == 0;
}

int Remove(const std::string& path)
{
    return ::unlink(path.c_str());
}

int Rename(const std::string& from, const std::string& to)
{
    // errno is read straight after the failed rename, before any other call can change it.
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool IsDiskFull(int err)
{
    return err == ENOSPC || err == EDQUOT || err == EFBIG;
}

// Linking a file with no name needs /proc; without it the temporary file is a named one.
bool HasUnnamedTemp()
{
#if defined(O_TMPFILE)
    // Evaluated once, on the first call, and kept for the life of the process.
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
#else
    return false;
#endif
}

int OpenUnnamedTemp(const std::string& folder, const std::function<std::string()>&)
{
#if defined(O_TMPFILE)
    // The file has no name until LinkUnnamed gives it one; closed before that, it is discarded.
    return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
    (void)folder;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

int LinkUnnamed(int fd, const std::string& path)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // AT_SYMLINK_FOLLOW links the file the /proc entry points at, not the entry; linkat never
    // replaces a path, so a taken name gives EEXIST.
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

void TakeOwnerOf(int fd, const CFileStat& old)
{
    (void)::fchmod(fd, old.nMode & 07777);
    // When the owner cannot be handed on, the bits are set again without setuid, setgid and
    // sticky, so those never stay on a file owned by this user instead.
    if (::fchown(fd, old.nOwner, old.nGroup) != 0)
        (void)::fchmod(fd, old.nMode & 0777);
}

bool ResolveTarget(const std::string& path, CTarget& target)
{
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        // Once set, bThroughProc stays set for the rest of the walk, even when later links lead
        // outside /proc.
        if (p.rfind("/proc/", 0) == 0 || p.rfind("/dev/fd/", 0) == 0)
            target.bThroughProc = true;
        if (const int fd = OwnDescriptor(p); fd >= 0)
            target.nInherited = fd;
        CFileStat st;
        if (!StatPath(p, st, false)) {
            target.strPath = p;
            // A missing last name is no failure: strPath then holds where the new file goes, with
            // bExists false.
            return errno == ENOENT;
        }
        if (st.eKind != EKind::Link) {
            target.strPath = p;
            target.bExists = true;
            target.bRegular = st.eKind == EKind::Regular;
            target.st = st;
            return true;
        }
        std::string link;
        if (!ReadLink(p, link))
            return false;
        if (target.bThroughProc && link[0] != '/') {
            // A descriptor behind /proc that is no file ("pipe:[…]"): written to as it is.
            target.strPath = path;
            target.bExists = true;
            return StatPath(path, target.st, true);
        }
        // A relative link is taken from the link's own folder: "/home/u/out" linking to "data/f"
        // gives "/home/u/data/f".
        p = link[0] == '/' ? link : DirName(p) + "/" + link;
    }
    return false;  // a loop of links
}

int DupForWriting(int inherited, bool& bRegular, std::uint64_t& nKeep, std::int64_t& nStart)
{
    const int flags = ::fcntl(inherited, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
        return -1;
    // The copy takes the lowest free descriptor from 3 up, so it never lands on a standard stream.
    const int fd = ::fcntl(inherited, F_DUPFD_CLOEXEC, 3);
    if (fd < 0)
        return -1;
    struct stat st {};
    bRegular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (bRegular) {
        nKeep = static_cast<std::uint64_t>(st.st_size);
        // nKeep and nStart are set only for a regular file; for a pipe or device they are left as
        // the caller had them.
        nStart = (flags & O_APPEND) ? -1 : ::lseek(fd, 0, SEEK_CUR);
    }
    return fd;
}

int OpenFifo(const std::string& path, const std::function<void()>& waiting)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct pollfd p {fd, POLLIN, 0};
    // A writer started with the command (convert <(sox ...)) is given a moment before the line.
    int ready = 0;
    // The first poll waits 100 ms; only when it times out is waiting called, and the second poll
    // then waits without limit.
    for (int timeout : {100, -1}) {
        while ((ready = ::poll(&p, 1, timeout)) < 0 && errno == EINTR) {
        }
        if (ready != 0)
            break;
        if (waiting)
            waiting();
    }
    // With data or a hangup ready, O_NONBLOCK is cleared so later reads wait for the writer as
    // usual.
    if (ready < 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int OpenSpool(const std::string& folder, const std::string& prefix, std::string& path, bool& bNamed)
{
    // Without /proc an unnamed file could not be opened again by the readers that want a path.
    const bool viaProc = ::access("/proc/self/fd", X_OK) == 0;
#if defined(O_TMPFILE)
    // 0600: the spool can be opened only by this user.
    int fd = viaProc ? ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600) : -1;
#else
    int fd = -1;
    errno = EOPNOTSUPP;
#endif
    std::string pattern = folder + "/" + prefix + "-XXXXXX";
    bNamed = false;
    // A filesystem without O_TMPFILE says so with one of these; any other error is the folder's.
    if (fd < 0 && (!viaProc || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        // With /proc the mkostemp file is unlinked at once and reached through its descriptor, so
        // it goes with the process; without /proc it keeps its name and the caller must remove it.
        if (fd >= 0 && viaProc)
            ::unlink(pattern.c_str());
        else if (fd >= 0)
            bNamed = true;
    }
    if (fd >= 0)
        path = viaProc ? "/proc/self/fd/" + std::to_string(fd) : pattern;
    return fd;
}

}  // namespace quavel::os
