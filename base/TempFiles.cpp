#include "base/TempFiles.h"

#include "os/File.h"
#include "os/Process.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace quavel {
namespace {

// A slot's path is only written while the slot is Filling, and never again once the handler has
// claimed it: the handler reads a path no thread is changing.
enum ESlot : int { kFree, kFilling, kHeld, kRemoving };

struct CSlot {
    std::atomic<int> state{kFree};
    char path[os::kMaxPathBytes];
};

// Enough for every temporary file of every worker of a large batch; a process rarely holds more
// than two at once per worker.
constexpr int kSlots = 256;
std::array<CSlot, kSlots> g_slots;

static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free atomics");

void RemoveHeld()
{
    for (CSlot& slot : g_slots) {
        int held = kHeld;
        if (slot.state.compare_exchange_strong(held, kRemoving))
            os::RemoveNow(slot.path);
    }
}

}  // namespace

int RegisterTempFile(const char* path)
{
    const std::size_t length = std::strlen(path);
    if (length >= os::kMaxPathBytes)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        CSlot& slot = g_slots[static_cast<std::size_t>(i)];
        int free = kFree;
        if (slot.state.compare_exchange_strong(free, kFilling)) {
            std::memcpy(slot.path, path, length + 1);
            slot.state.store(kHeld);
            return i;
        }
    }
    return -1;
}

void ReleaseTempFile(int slot)
{
    if (slot < 0 || slot >= kSlots)
        return;
    // A slot the handler has claimed stays claimed: the program is ending.
    int held = kHeld;
    g_slots[static_cast<std::size_t>(slot)].state.compare_exchange_strong(held, kFree);
}

void RemoveTempFilesOnSignals()
{
    os::OnInterrupt(RemoveHeld);
}

std::string TempFolder()
{
    return os::TempFolder();
}

CTempSpool::~CTempSpool()
{
    if (m_fd >= 0)
        os::Close(m_fd);
    if (!m_strNamed.empty())
        os::Remove(m_strNamed);
    ReleaseTempFile(m_nSlot);
}

bool CTempSpool::Open(const std::string& prefix, std::string& problem)
{
    const std::string folder = TempFolder();
    bool named = false;
    const int fd = os::OpenSpool(folder, prefix, m_strPath, named);
    if (fd < 0) {
        problem = "cannot make a temporary file in " + folder + " (" + std::strerror(errno) + "); set " +
                  os::TempFolderSetting() + " to a folder that can be written";
        return false;
    }
    if (named) {
        m_strNamed = m_strPath;
        m_nSlot = RegisterTempFile(m_strNamed.c_str());
    }
    m_fd = fd;
    return true;
}

bool CTempSpool::Write(const void* data, std::size_t size, std::string& problem)
{
    if (size > m_nBound - m_nSize) {
        m_bFull = true;
        return false;
    }
    const auto* bytes = static_cast<const char*>(data);
    for (std::size_t done = 0; done < size;) {
        const std::int64_t w = os::Write(m_fd, bytes + done, size - done);
        if (w <= 0) {
            problem = std::string("cannot write the temporary file in ") + TempFolder() + " (" +
                      (w < 0 ? std::strerror(errno) : "nothing written") + "); free some space or set " +
                      os::TempFolderSetting() + " to another folder";
            return false;
        }
        done += static_cast<std::size_t>(w);
    }
    m_nSize += size;
    return true;
}

}  // namespace quavel
