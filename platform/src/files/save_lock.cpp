// The save's turn: one save of a file at a time among all the copies of the game. The lock
// is on the file's folder, which exists and stays the same whatever the save does inside it
// (the file itself is replaced, its temporary file comes and goes), even where only the
// file is writable. It goes with the process, so a crash never leaves it held.
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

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

void Pause(milliseconds length) noexcept {
    timespec rest{0, static_cast<long>(length.count()) * 1000000};
    while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

}  // namespace

// flock is polled rather than waited on: a blocking wait has no bound but a signal's.
FolderTurn TakeFolderTurn(int folder, int waitMilliseconds, const std::string& waitingLine) noexcept {
    const milliseconds wait{waitMilliseconds};
    const milliseconds start{MonotonicMilliseconds()};
    bool said = false;
    for (;;) {
        if (::flock(folder, LOCK_EX | LOCK_NB) == 0) return FolderTurn::Taken;
        if (errno == EINTR) continue;
        // A folder opened only as a path (no read permission) or a disk without locks: saved
        // into unlocked, as a single game would.
        if (errno != EWOULDBLOCK) return FolderTurn::Unlockable;
        const milliseconds waited = milliseconds{MonotonicMilliseconds()} - start;
        if (waited >= wait) return FolderTurn::StillHeld;
        if (!said && waited >= QuietWait) {
            WriteToStderr({waitingLine});
            said = true;
        }
        Pause(PollInterval);
    }
}

void GiveFolderTurn(int folder) noexcept { ::flock(folder, LOCK_UN); }

}  // namespace platform
