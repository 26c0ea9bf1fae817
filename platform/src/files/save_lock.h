// The save's turn among the copies of the game: a lock on the file's folder, safe to take
// and give in a signal handler.
#pragma once

#include <string>

namespace platform {

// Waits up to `waitMilliseconds`, writing `waitingLine` once when the turn is slow to come.
enum class FolderTurn {
    Taken,       // this save holds the lock until GiveFolderTurn
    Unlockable,  // the folder cannot be locked at all (no permission, no locks on its disk)
    StillHeld,   // the lock stayed held all the while
};
FolderTurn TakeFolderTurn(int folder, int waitMilliseconds, const std::string& waitingLine) noexcept;
void GiveFolderTurn(int folder) noexcept;

}  // namespace platform
