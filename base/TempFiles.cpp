#include "base/TempFiles.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quavel {
namespace {

// A slot's path is only written while the slot is Filling, and never again once the handler has
// claimed it: the handler reads a path no thread is changing.
enum ESlot : int { kFree, kFilling, kHeld, kRemoving };

struct CSlot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};

// Enough for every temporary file of every worker of a large batch; a process rarely holds more
// than two at once per worker.
constexpr int kSlots = 256;
std::array<CSlot, kSlots> g_slots;

static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free atomics");

void RemoveAndRaise(int sig)
{
    const int savedErrno = errno;
    for (CSlot& slot : g_slots) {
        int held = kHeld;
        if (slot.state.compare_exchange_strong(held, kRemoving))
            ::unlink(slot.path);
    }
    // The default action, delivered when the handler returns (the signal is blocked until then).
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
    errno = savedErrno;
}

}  // namespace

int RegisterTempFile(const char* path)
{
    const std::size_t length = std::strlen(path);
    if (length >= PATH_MAX)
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
    static const bool installed = [] {
        const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
        struct sigaction sa {};
        sa.sa_handler = RemoveAndRaise;
        ::sigemptyset(&sa.sa_mask);
        // One handler at a time: a second signal waits until the first has removed the files.
        for (int sig : signals)
            ::sigaddset(&sa.sa_mask, sig);
        for (int sig : signals) {
            struct sigaction old {};
            if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
                ::sigaction(sig, &sa, nullptr);
        }
        return true;
    }();
    (void)installed;
}

std::string TempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

CTempSpool::~CTempSpool()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_strNamed.empty())
        ::unlink(m_strNamed.c_str());
    ReleaseTempFile(m_nSlot);
}

bool CTempSpool::Open(const std::string& prefix, std::string& problem)
{
    const std::string folder = TempFolder();
    // Without /proc an unnamed file could not be opened again by the readers that want a path.
    const bool viaProc = ::access("/proc/self/fd", X_OK) == 0;
    int fd = viaProc ? ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600) : -1;
    std::string pattern = folder + "/" + prefix + "-XXXXXX";
    // A filesystem without O_TMPFILE says so with one of these; any other error is the folder's.
    if (fd < 0 && (!viaProc || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd >= 0 && viaProc) {
            ::unlink(pattern.c_str());
        } else if (fd >= 0) {
            m_strNamed = pattern;
            m_nSlot = RegisterTempFile(pattern.c_str());
        }
    }
    if (fd < 0) {
        problem = "cannot make a temporary file in " + folder + " (" + std::strerror(errno) +
                  "); set TMPDIR to a folder that can be written";
        return false;
    }
    m_fd = fd;
    m_strPath = viaProc ? "/proc/self/fd/" + std::to_string(fd) : m_strNamed;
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
        const ssize_t w = ::write(m_fd, bytes + done, size - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            problem = std::string("cannot write the temporary file in ") + TempFolder() + " (" +
                      (w < 0 ? std::strerror(errno) : "nothing written") + "); free some space or set TMPDIR to another folder";
            return false;
        }
        done += static_cast<std::size_t>(w);
    }
    m_nSize += size;
    return true;
}

}  // namespace quavel
