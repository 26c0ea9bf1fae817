// The save's temporary names, the saves left beside the file, and the clean-up of what an
// interrupted save left. The usual name is fixed, so that a crash leaves at most one.
#pragma once

#include <sys/stat.h>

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
// Removes the usual temporary name when what lies there can only be an interrupted save's
// that wrote less than a save: a regular file of this user with no other name and shorter
// than a save. Only under the folder's lock, when no save of ours can be using it. Safe in
// a signal handler.
void RemoveLeftover(int folder, const std::string& usualName, std::size_t saveSize) noexcept;
// The names of a folder's entries, read without allocating; none for a folder opened as a
// path only.
class FolderListing {
public:
    explicit FolderListing(int folder) noexcept;
    // The next name, or null at the end.
    const char* Next() noexcept;

private:
    int folder_;
    alignas(8) char buffer_[4096];
    long filled_ = 0;
    long at_ = 0;
};
// A save left beside the file, opened for reading: `name` is one of the save's temporary
// names, and what lies there a regular file of this user with no other name and exactly
// `saveSize` bytes. -1 for anything else; `info` describes what was opened.
int OpenLeftSave(int folder, const char* name, const std::string& usualName, std::size_t saveSize,
                 struct stat& info) noexcept;

}  // namespace platform
