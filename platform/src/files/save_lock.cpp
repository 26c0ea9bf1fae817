// The save's turn: one save of a file at a time among all the copies of the game, and
// within one of them. The lock is on the file's folder, which exists and stays the same
// whatever the save does inside it (the file itself is replaced, its temporary file comes
// and goes), even where only the file is writable. It goes with the process, so a crash
// never leaves it held.
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>

#include "files/save_lock.h"
#include "system/monotonic_clock.h"
#include "system/signal_safe_text.h"

namespace platform {
namespace {

using std::chrono::milliseconds;

// A turn that comes within this is not worth a line: two saves that meet take a moment.
constexpr milliseconds QuietWait{1000};
constexpr milliseconds PollInterval{10};

milliseconds Now() noexcept { return milliseconds{MonotonicMilliseconds()}; }

void Pause(milliseconds length) noexcept {
    timespec rest{0, static_cast<long>(length.count()) * 1000000};
    while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

bool TakeFlag(std::atomic<bool>& busy) noexcept {
    bool free = false;
    return busy.compare_exchange_strong(free, true, std::memory_order_acquire);
}

// Polls until `take` succeeds or the wait has passed (never, for a negative wait).
template <typename Take>
bool PollFor(Take take, milliseconds start, milliseconds wait) noexcept {
    for (;;) {
        if (take()) return true;
        if (wait.count() >= 0 && Now() - start >= wait) return false;
        Pause(PollInterval);
    }
}

}  // namespace

// The flag is a plain atomic: two threads of one process share the folder's descriptor, and
// a lock on it does not keep them apart. It is only polled, never waited on past the bound,
// as the second may be a signal handler on the thread that holds it.
bool TakeProcessTurn(std::atomic<bool>& busy, int waitMilliseconds) noexcept {
    return PollFor([&busy] { return TakeFlag(busy); }, Now(), milliseconds{waitMilliseconds});
}

// flock is polled rather than waited on: a blocking wait has no bound but a signal's.
FolderTurn TakeFolderTurn(std::atomic<bool>& busy, int folder, int waitMilliseconds,
                          const std::string& waitingLine) noexcept {
    const milliseconds wait{waitMilliseconds};
    const milliseconds start = Now();
    if (!PollFor([&busy] { return TakeFlag(busy); }, start, wait)) return FolderTurn::Busy;
    bool said = false;
    for (;;) {
        if (::flock(folder, LOCK_EX | LOCK_NB) == 0) return FolderTurn::Taken;
        if (errno == EINTR) continue;
        // A folder opened only as a path (no read permission) or a disk without locks: saved
        // into unlocked, as a single game would.
        if (errno != EWOULDBLOCK) return FolderTurn::Unlockable;
        const milliseconds waited = Now() - start;
        if (waited >= wait) return FolderTurn::StillHeld;
        if (!said && waited >= QuietWait) {
            WriteToStderr({waitingLine});
            said = true;
        }
        Pause(PollInterval);
    }
}

void GiveFolderTurn(std::atomic<bool>& busy, int folder, FolderTurn turn) noexcept {
    if (turn == FolderTurn::Busy) return;
    if (turn == FolderTurn::Taken) ::flock(folder, LOCK_UN);
    busy.store(false, std::memory_order_release);
}

}  // namespace platform
