// The operating system's files, in one place: a POSIX and a Win32 implementation behind the same
// calls (os/posix, os/win32, chosen by the build). A file is an int descriptor on both; paths are
// UTF-8 on both. A call that fails returns -1 (or false) and leaves the cause in errno, as the
// POSIX calls do, so messages word it with strerror on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace quavel::os {

// What one file is, whatever names lead to it: two names of one file give one identity, two files
// never do (device and inode on POSIX; volume serial and file index on Windows).
struct CFileId {
    std::uint64_t nVolume = 0;
    std::uint64_t nIndex = 0;
    bool operator==(const CFileId&) const = default;
};

enum class EKind { Regular, Folder, Fifo, Device, Socket, Link, Other };

struct CFileStat {
    EKind eKind = EKind::Other;
    std::uint64_t nSize = 0;
    CFileId id;
    std::int64_t nModifiedSec = 0;
    std::int64_t nModifiedNsec = 0;
    unsigned nMode = 0;  // the permission bits, where the system has them
    unsigned nOwner = 0;
    unsigned nGroup = 0;
};

// Opened for reading, never inherited by a child; on Windows shared for reading, writing and
// deleting, so that the file may be replaced while it is read. nonBlocking: a FIFO is not waited on.
int OpenRead(const std::string& path, bool nonBlocking);
// An existing file, device or FIFO opened for writing as it is.
int OpenWrite(const std::string& path);
// A new file, -1 with EEXIST when the name is taken.
int CreateNew(const std::string& path);
// The file for writing, made when it is not there (its old bytes kept).
int OpenOrCreate(const std::string& path);
int Close(int fd);

// A read or a write that an interrupt cut short is taken up again: -1 is a real failure.
std::int64_t Read(int fd, void* buffer, std::size_t count);
std::int64_t ReadAt(int fd, void* buffer, std::size_t count, std::uint64_t offset);
std::int64_t Write(int fd, const void* data, std::size_t count);
// The new position, or -1.
std::int64_t SeekTo(int fd, std::int64_t offset);
std::int64_t Position(int fd);
int Truncate(int fd, std::uint64_t size);
// The data reach the disk: 0 or -1.
int Sync(int fd);
// Takes room for size bytes in one go where the file system can; false where it cannot now.
bool Reserve(int fd, std::uint64_t size);
// The folder's entries (a file renamed or linked into it) reach the disk, where that can be asked.
void SyncFolder(const std::string& folder);

bool StatOf(int fd, CFileStat& st);
// follow: links are followed (as stat), otherwise a link is told as one (as lstat).
bool StatPath(const std::string& path, CFileStat& st, bool follow);
// The text of a symbolic link; false for anything else.
bool ReadLink(const std::string& path, std::string& link);
// Whether this user may write to the existing file (its permissions, or the read-only attribute).
bool CanWrite(const std::string& path);
// Whether a file could be read by this user.
bool CanRead(const std::string& path);
int Remove(const std::string& path);
// Puts from in to's place, an existing to replaced: 0, or the errno of the failure.
int Rename(const std::string& from, const std::string& to);
// The error codes that mean the disk (or the user's quota, or the file size limit) takes no more.
bool IsDiskFull(int err);

// A file for the atomic replacement of a file in folder, whose name nobody sees while it is
// written and which the system removes should the program die: O_TMPFILE on Linux; on Windows a
// named file beside the target marked to be deleted when closed. -1 where the system cannot make
// one (the caller then writes a named one of its own). name gives a new full path for a file of
// its own in folder, where the system needs one; it is asked again when the name is taken.
bool HasUnnamedTemp();
int OpenUnnamedTemp(const std::string& folder, const std::function<std::string()>& name);
// Gives the file OpenUnnamedTemp made the name path: 0, or the errno. EEXIST where a file of that
// name is there and this system cannot replace it in the same step (Linux: link, then rename).
int LinkUnnamed(int fd, const std::string& path);
// The new file takes the old one's permissions and owner, where it may.
void TakeOwnerOf(int fd, const CFileStat& old);

// Where an output path leads: its links followed, so that the file behind a link is replaced and
// the link stays; whether it names a descriptor of this process ("/dev/stdout", "/dev/fd/1"),
// which is then written through.
struct CTarget {
    std::string strPath;
    bool bExists = false;
    bool bRegular = false;
    bool bThroughProc = false;  // /dev/stdout and its kind: a view of an open descriptor
    int nInherited = -1;        // the descriptor of this process the path led to
    CFileStat st;
};
bool ResolveTarget(const std::string& path, CTarget& target);
// A descriptor of its own for the inherited one, for writing: -1 where it is not open for writing.
// bRegular and nKeep (its size) tell a file written in place; nStart is where writing begins
// (-1 when it appends).
int DupForWriting(int inherited, bool& bRegular, std::uint64_t& nKeep, std::int64_t& nStart);

// A FIFO opened without waiting: the wait for a writer is then the poll's, and told first
// (waiting) when it lasts. -1 with errno where it cannot be read; a system without FIFOs has none
// to open.
int OpenFifo(const std::string& path, const std::function<void()>& waiting);

// A file for a spool in folder, read and written, that goes with the program however it ends
// where the system can: path opens it again for reading. bNamed: it has a name a handler of
// interrupts must remove (the caller registers it). prefix begins the name where it has one.
int OpenSpool(const std::string& folder, const std::string& prefix, std::string& path, bool& bNamed);

}  // namespace quavel::os
