#include "os/File.h"
#include "os/Path.h"
#include "os/win32/Wide.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <map>
#include <mutex>
#include <random>
#include <vector>

namespace quavel::os {
namespace {

using win32::FailWithLastError;
using win32::PathForCall;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The names of the temporary files OpenUnnamedTemp made, by descriptor: the rename on commit is
// by name.
std::mutex g_tempLock;
std::map<int, std::wstring> g_tempNames;

HANDLE HandleOf(int fd)
{
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// A handle of this process only (no child inherits it), as a descriptor of the C library.
int Open(const std::string& path, DWORD access, DWORD disposition, DWORD flags, int mode)
{
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, FALSE};
    const HANDLE h = ::CreateFileW(PathForCall(path).c_str(), access, kShareAll, &sa, disposition, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return FailWithLastError();
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), mode | _O_BINARY);
    if (fd < 0)
        ::CloseHandle(h);
    return fd;
}

// Puts the file open as h (with DELETE access) in to's place, even while to is open elsewhere: a
// reader shares it for deleting, and the POSIX semantics of Windows 10 1809 on let the name go
// while the reader keeps its file. false where the system or the file system has them not (the
// caller then renames as older systems do, which an open target refuses).
bool ReplaceByHandle(HANDLE h, const std::wstring& to)
{
    // FileRenameInfoEx: mingw-w64's header declares it only for a _WIN32_WINNT no value reaches.
    constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
    const DWORD n = ::GetFullPathNameW(to.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return false;
    std::wstring full(n, L'\0');
    full.resize(::GetFullPathNameW(to.c_str(), n, full.data(), nullptr));
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + full.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(full.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, full.data(), info->FileNameLength);
    return ::SetFileInformationByHandle(h, kFileRenameInfoEx, info, static_cast<DWORD>(buffer.size())) != 0;
}

// CON, NUL, COM1 and the rest name a device in every folder, whatever the extension.
bool IsDeviceName(const std::string& path)
{
    const auto slash = path.find_last_of("\\/:");
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    name = name.substr(0, name.find('.'));
    for (char& c : name)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL" || name == "CONIN$" || name == "CONOUT$")
        return true;
    return name.size() == 4 && (name.rfind("COM", 0) == 0 || name.rfind("LPT", 0) == 0) && name[3] >= '1' && name[3] <= '9';
}

std::int64_t Seconds100ns(const FILETIME& t)
{
    return static_cast<std::int64_t>((std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime);
}

bool StatHandle(HANDLE h, CFileStat& out)
{
    out = CFileStat{};
    const DWORD type = ::GetFileType(h);
    if (type == FILE_TYPE_CHAR) {
        out.eKind = EKind::Device;
        return true;
    }
    if (type == FILE_TYPE_PIPE) {
        out.eKind = EKind::Other;
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info))
        return FailWithLastError() == 0;
    out.eKind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EKind::Folder : EKind::Regular;
    out.nSize = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    out.id = CFileId{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    const std::int64_t t = Seconds100ns(info.ftLastWriteTime);
    out.nModifiedSec = t / 10000000;
    out.nModifiedNsec = t % 10000000 * 100;
    out.nMode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    return true;
}

bool SetDeleteOnClose(HANDLE h, bool on)
{
    FILE_DISPOSITION_INFO info{};
    info.DeleteFile = on ? TRUE : FALSE;
    return ::SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof info) != 0;
}

std::string RandomHex(int digits)
{
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    char text[20];
    std::snprintf(text, sizeof text, "%012llx", static_cast<unsigned long long>(rng()));
    return std::string(text, static_cast<std::size_t>(digits));
}

}  // namespace

int OpenRead(const std::string& path, bool)
{
    // Folders open too (backup semantics), so that a reader can tell one from a file.
    return Open(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, _O_RDONLY);
}

int OpenWrite(const std::string& path)
{
    return Open(path, GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, _O_WRONLY);
}

int CreateNew(const std::string& path)
{
    return Open(path, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, _O_WRONLY);
}

int OpenOrCreate(const std::string& path)
{
    return Open(path, GENERIC_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, _O_WRONLY);
}

int Close(int fd)
{
    {
        const std::scoped_lock held(g_tempLock);
        g_tempNames.erase(fd);
    }
    return ::_close(fd);
}

std::int64_t Read(int fd, void* buffer, std::size_t count)
{
    return ::_read(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(count, INT_MAX)));
}

std::int64_t ReadAt(int fd, void* buffer, std::size_t count, std::uint64_t offset)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!::ReadFile(HandleOf(fd), buffer, static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30)), &got, &at))
        return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : FailWithLastError();
    return got;
}

std::int64_t Write(int fd, const void* data, std::size_t count)
{
    return ::_write(fd, data, static_cast<unsigned>(std::min<std::size_t>(count, INT_MAX)));
}

std::int64_t SeekTo(int fd, std::int64_t offset)
{
    return ::_lseeki64(fd, offset, SEEK_SET);
}

std::int64_t Position(int fd)
{
    return ::_lseeki64(fd, 0, SEEK_CUR);
}

int Truncate(int fd, std::uint64_t size)
{
    if (const errno_t err = ::_chsize_s(fd, static_cast<__int64>(size)); err != 0) {
        errno = err;
        return -1;
    }
    return 0;
}

int Sync(int fd)
{
    return ::FlushFileBuffers(HandleOf(fd)) ? 0 : FailWithLastError();
}

bool Reserve(int, std::uint64_t)
{
    // The writes find a full disk as they go, as on a file system that cannot reserve.
    return false;
}

void SyncFolder(const std::string&)
{
    // A folder's entries are the file system's journal's on Windows: nothing to ask for.
}

bool StatOf(int fd, CFileStat& st)
{
    const HANDLE h = HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    return StatHandle(h, st);
}

bool StatPath(const std::string& path, CFileStat& st, bool)
{
    if (IsDeviceName(path)) {
        st = CFileStat{};
        st.eKind = EKind::Device;
        return true;
    }
    const HANDLE h = ::CreateFileW(PathForCall(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return FailWithLastError() == 0;
    const bool ok = StatHandle(h, st);
    ::CloseHandle(h);
    return ok;
}

bool ReadLink(const std::string&, std::string&)
{
    // Links are followed by the system's own calls here: none is ever told as one.
    errno = EINVAL;
    return false;
}

bool CanWrite(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesW(PathForCall(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return FailWithLastError() == 0;
    // A folder's read-only attribute says nothing of its files.
    if ((attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = EACCES;
        return false;
    }
    return true;
}

bool CanRead(const std::string& path)
{
    return ::GetFileAttributesW(PathForCall(path).c_str()) != INVALID_FILE_ATTRIBUTES || FailWithLastError() == 0;
}

int Remove(const std::string& path)
{
    return ::DeleteFileW(PathForCall(path).c_str()) ? 0 : FailWithLastError();
}

int Rename(const std::string& from, const std::string& to)
{
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, FALSE};
    const HANDLE h = ::CreateFileW(PathForCall(from).c_str(), DELETE, kShareAll, &sa, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        const bool bDone = ReplaceByHandle(h, PathForCall(to));
        ::CloseHandle(h);
        if (bDone)
            return 0;
    }
    if (::MoveFileExW(PathForCall(from).c_str(), PathForCall(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return win32::ErrnoOf(::GetLastError());
}

bool IsDiskFull(int err)
{
    return err == ENOSPC || err == EFBIG;
}

bool HasUnnamedTemp()
{
    return true;
}

int OpenUnnamedTemp(const std::string&, const std::function<std::string()>& makeName)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name = PathForCall(makeName());
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, FALSE};
        const HANDLE h = ::CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, kShareAll, &sa, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            if (::GetLastError() == ERROR_FILE_EXISTS || ::GetLastError() == ERROR_ALREADY_EXISTS)
                continue;
            return FailWithLastError();
        }
        // Marked for deletion from the start: however the program ends, the system removes it.
        if (!SetDeleteOnClose(h, true)) {
            const int err = win32::ErrnoOf(::GetLastError());
            ::CloseHandle(h);
            ::DeleteFileW(name.c_str());
            errno = err;
            return -1;
        }
        const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
        if (fd < 0) {
            ::CloseHandle(h);
            return -1;
        }
        const std::scoped_lock held(g_tempLock);
        g_tempNames[fd] = name;
        return fd;
    }
    errno = EEXIST;
    return -1;
}

int LinkUnnamed(int fd, const std::string& path)
{
    std::wstring name;
    {
        const std::scoped_lock held(g_tempLock);
        const auto it = g_tempNames.find(fd);
        if (it == g_tempNames.end())
            return EBADF;
        name = it->second;
    }
    const HANDLE h = HandleOf(fd);
    if (!SetDeleteOnClose(h, false))
        return win32::ErrnoOf(::GetLastError());
    if (!ReplaceByHandle(h, PathForCall(path)) &&
        !::MoveFileExW(name.c_str(), PathForCall(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const int err = win32::ErrnoOf(::GetLastError());
        (void)SetDeleteOnClose(h, true);
        return err;
    }
    const std::scoped_lock held(g_tempLock);
    g_tempNames.erase(fd);
    return 0;
}

void TakeOwnerOf(int, const CFileStat&)
{
    // A new file takes its folder's permissions: there is no owner to hand on.
}

bool ResolveTarget(const std::string& path, CTarget& target)
{
    target.strPath = path;
    CFileStat st;
    if (!StatPath(path, st, true))
        return errno == ENOENT;
    target.bExists = true;
    target.bRegular = st.eKind == EKind::Regular;
    target.st = st;
    return true;
}

int DupForWriting(int, bool&, std::uint64_t&, std::int64_t&)
{
    errno = EBADF;
    return -1;
}

int OpenFifo(const std::string&, const std::function<void()>&)
{
    errno = EINVAL;
    return -1;
}

int OpenSpool(const std::string& folder, const std::string& prefix, std::string& path, bool& bNamed)
{
    // Named, and shared, so that every reader opens it again by that name; removed by its owner
    // and by the handler of interrupts.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = JoinPath(folder, prefix + "-" + RandomHex(8) + ".tmp");
        const int fd = Open(name, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, _O_RDWR);
        if (fd < 0 && errno == EEXIST)
            continue;
        // Windows says "path not found" of a folder that is a file: told as POSIX tells it.
        if (fd < 0 && errno == ENOENT) {
            CFileStat st;
            const bool bFile = StatPath(folder, st, true) && st.eKind != EKind::Folder;
            errno = bFile ? ENOTDIR : ENOENT;
        }
        if (fd >= 0) {
            path = name;
            bNamed = true;
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace quavel::os
