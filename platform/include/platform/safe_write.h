// Replacing a small file so that a crash or a full disk part-way leaves the old one.
#pragma once

#include <cstddef>

// Writes the bytes to a temporary file in the same folder, flushes and syncs it, then
// renames it over the file named by the Windows-style path. Any failure leaves the old
// file as it was, removes the temporary file and returns false.
bool ReplaceFileSafely(const char* windowsPath, const void* data, std::size_t size);
