// The bounded reads of the game's own small files: only regular files, never past a bound,
// never blocking on a pipe or a device.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/safe_write.h"

namespace platform {

// The game's own settings files: a stream over a copy of the file, or nullptr when it is
// missing, not a regular file or longer than `limit` bytes.
std::FILE* OpenBoundedCopy(const std::string& hostPath, std::size_t limit);
constexpr std::size_t GameFileLimit = 1 << 20;

// Reads at most `capacity` bytes from the start of `name` in the folder `folder` (AT_FDCWD
// for a path): only a regular file, and never blocking on a pipe. Safe in a signal handler;
// `why` is a fixed text.
SmallFileRead ReadRegularFileAt(int folder, const char* name, void* buffer, std::size_t capacity, std::size_t& got,
                                const char*& why) noexcept;

}  // namespace platform
