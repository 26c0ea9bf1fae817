// The save's turn: within the process by the save's own flag, among the copies of the game
// by a lock on the file's folder; safe to take and give in a signal handler.
#pragma once

#include <atomic>
#include <string>

namespace platform {

// Waits up to `waitMilliseconds` in all (a negative wait has no bound), writing
// `waitingLine` once when the folder's turn is slow to come.
enum class FolderTurn {
    Taken,       // this save holds the lock until GiveFolderTurn
    Unlockable,  // the folder cannot be locked at all (no permission, no locks on its disk)
    StillHeld,   // the lock stayed held all the while
    Busy,        // another thread of this process saves: neither flag nor lock was taken
};
FolderTurn TakeFolderTurn(std::atomic<bool>& busy, int folder, int waitMilliseconds,
                          const std::string& waitingLine) noexcept;
// Gives back what TakeFolderTurn took (the flag, and the lock when Taken).
void GiveFolderTurn(std::atomic<bool>& busy, int folder, FolderTurn turn) noexcept;
// The flag alone, for what the save does in this process only (made ready, its left saves read).
bool TakeProcessTurn(std::atomic<bool>& busy, int waitMilliseconds) noexcept;

}  // namespace platform
