#include "output/OutputFile.h"

#include "base/ByteSource.h"
#include "base/Message.h"
#include "base/TempFiles.h"
#include "output/BaseName.h"
#include "os/File.h"
#include "os/Path.h"
#include "os/Process.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <utility>

namespace quavel {
namespace {

// Tests stop a real process in the middle of a save: with QUAVEL_TEST_HOLD naming a file, the
// first write of an output (a file, or a stream such as the bank's spool) creates that file, and the process waits there for its signal.
void HoldIfAsked()
{
    static const char* const ready = std::getenv("QUAVEL_TEST_HOLD");
    if (!ready || !*ready)
        return;
    const int fd = os::OpenOrCreate(ready);
    if (fd >= 0)
        os::Close(fd);
    os::WaitForever();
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
    return os::JoinPath(os::FolderOf(target), "." + base + ".quavel-" + suffix + ".tmp");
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
    m_fd = os::DupForWriting(inherited, m_bInPlace, m_nKeep, m_nStart);
    return m_fd >= 0;
}

bool COutputFile::OpenFile(const std::string& path, const IByteSource* reading)
{
    // A file-size limit must end in an error the user is told about, not kill the program and
    // leave the temporary file behind.
    os::IgnoreFileSizeLimit();
    m_strPath = path;
    m_bFailed = false;
    m_bInPlace = false;
    m_bUnnamed = false;
    m_nWritten = 0;
    m_nReserved = 0;
    os::CTarget target;
    if (path.empty() || !os::ResolveTarget(path, target)) {
        ShowFileOpenError(path);
        return false;
    }
    m_strTarget = target.strPath;
    // Writing the input in place would destroy the data before it is read.
    const bool isInput = target.bExists && reading && reading->IsFile(target.st.id.nVolume, target.st.id.nIndex);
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
        m_fd = os::OpenWrite(m_strTarget);
        if (m_fd < 0) {
            ShowFileOpenError(path);
            return false;
        }
        return true;
    }

    // A file the user may not write to is not replaced behind his back by a rename.
    if (target.bExists && !os::CanWrite(m_strTarget)) {
        ShowFileOpenError(path);
        return false;
    }
    // A folder that refuses new files refuses the save, even where the target itself could be
    // written: written in place, a failure part way would lose the file the save replaces.
    if (os::HasUnnamedTemp()) {
        m_fd = os::OpenUnnamedTemp(os::FolderOf(m_strTarget), [this] { return TempName(m_strTarget); });
        m_bUnnamed = m_fd >= 0;
    }
    if (m_fd < 0) {
        MakeNamed(m_strTarget, m_strTemp, m_nTempSlot, [this](const std::string& name) {
            m_fd = os::CreateNew(name);
            return m_fd >= 0 ? 0 : errno;
        });
    }
    if (m_fd < 0) {
        ShowFileOpenError(path);
        return false;
    }
    if (target.bExists)
        os::TakeOwnerOf(m_fd, target.st);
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
    if (os::IsDiskFull(err))
        ReportFault({EFault::DiskFull, m_strPath, {}, {}, EMessageIcon::Stop});
    else
        ReportFault({EFault::WriteFailed, m_strPath, std::strerror(err), {}, EMessageIcon::Stop});
}

void COutputFile::Reserve(std::uint64_t totalBytes)
{
    // Only a temporary file: a file written directly would be left at full length when the
    // export fails.
    if (m_fd >= 0 && !m_bInPlace && (m_bUnnamed || !m_strTemp.empty()) && totalBytes > 0 &&
        os::Reserve(m_fd, totalBytes))
        m_nReserved = totalBytes;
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
        const std::int64_t n = os::Write(m_fd, p, count);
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
    const int err = os::Rename(m_strTemp, m_strTarget);
    if (err == 0)
        m_strTemp.clear();  // gone by that name: nothing left to remove
    DropTemp();
    return err;
}

// Gives the finished unnamed file fd the target's name: 0, or the errno of the failure.
int COutputFile::Place(int fd)
{
    const int err = os::LinkUnnamed(fd, m_strTarget);
    if (err != EEXIST)
        return err;
    // A link cannot replace an existing file: the file is linked beside it, then renamed.
    if (const int made = MakeNamed(m_strTarget, m_strTemp, m_nTempSlot, [fd](const std::string& name) { return os::LinkUnnamed(fd, name); });
        made != 0)
        return made;
    return RenameTemp();
}

void COutputFile::DropTemp()
{
    if (!m_strTemp.empty())
        os::Remove(m_strTemp);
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
    if (m_nReserved > m_nWritten && os::Truncate(m_fd, m_nWritten) != 0)
        return errno;
    // The data reach the disk before the name does: after a power cut the name holds the old
    // text or the whole new one, never an empty file.
    if ((m_bUnnamed || !m_strTemp.empty()) && m_bSync && os::Sync(m_fd) != 0)
        return errno;
    return 0;
}

// Puts the completed file in the target's place, or with err (a failure before) throws it away.
bool COutputFile::Settle(int err)
{
    const bool replaces = m_bUnnamed || !m_strTemp.empty();
    if (err == 0 && m_bUnnamed)
        err = Place(m_fd);
    if (os::Close(m_fd) != 0 && err == 0)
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
        os::SyncFolder(os::FolderOf(m_strTarget));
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
        os::CFileStat st;
        if (m_bInPlace && os::StatOf(m_fd, st) && st.nSize > m_nKeep)
            (void)os::Truncate(m_fd, m_nKeep);
        if (m_bInPlace && m_nStart >= 0)
            (void)os::SeekTo(m_fd, m_nStart);
        os::Close(m_fd);
        m_fd = -1;
    }
    DropTemp();
}

}  // namespace quavel
