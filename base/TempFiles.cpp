#include "base/TempFiles.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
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

}  // namespace quavel
