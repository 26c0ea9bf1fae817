// The save's temporary names and the clean-up of what an interrupted save left. The usual
// name is fixed, so that a crash leaves at most one.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace platform {

std::string UsualTemporaryName(const std::string& fileName);
// Creates a temporary file afresh in `folder`, never through whatever lies at the name: the
// usual name when `usualAllowed`, otherwise (or when something else holds it) a name of
// this process's own. Writes the name taken into `taken`; -1 with errno on failure. Safe in
// a signal handler.
int CreateTemporaryFile(int folder, const std::string& usualName, bool usualAllowed, std::span<char> taken) noexcept;
// Removes the usual temporary name when what lies there can only be an interrupted save's:
// a regular file of this user with no other name and no larger than a save. Only under the
// folder's lock, when no save of ours can be using it. Safe in a signal handler.
void RemoveLeftover(int folder, const std::string& usualName, std::size_t saveSize) noexcept;

}  // namespace platform
