// The game's own small files ("score.dat", the settings in "cnf"): read only when they are
// regular files, never past a bound, and replaced so that a crash, a full disk or a
// file-size limit part-way leaves the old one.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>

enum class SmallFileRead {
    Read,        // `got` bytes were read
    Missing,     // nothing of that name
    Unreadable,  // something is there but cannot be read: `why` says what
};

// Reads at most `capacity` bytes from the start of the file named by the Windows-style
// path. Pipes, devices and directories are never opened for reading, so nothing blocks.
SmallFileRead ReadSmallFile(const char* windowsPath, void* buffer, std::size_t capacity, std::size_t& got,
                            std::string& why);

// Writes the bytes to a temporary file beside the file itself, flushes and syncs it, then
// renames it over the file. A symbolic link is followed, so the link stays and its target
// is replaced in the target's folder; a file with several hard links is rewritten in
// place, so the links keep sharing it. A file that exists but is not a regular file or is
// not writable is left as it is. Any failure leaves the old file as it was, removes the
// temporary file and returns false with `why` saying what went wrong; a file-size limit
// never ends the process by its signal. The temporary file is created afresh, never
// through whatever lies at its name; whatever an interrupted save left is cleared by the
// next save.
//
// Saves of one file by several processes (copies of the game sharing a folder) take turns:
// a save waits up to two seconds for one under way, and fails only if it is still going.
bool ReplaceFileSafely(const char* windowsPath, const void* data, std::size_t size, std::string& why);

// Makes the `size` bytes to write from what the file holds now: `current` is up to `size`
// bytes from its start, empty when there is no file.
using FileUpdate = std::function<void(std::span<const unsigned char> current, std::span<unsigned char> bytes)>;

// ReplaceFileSafely with bytes made under the save's turn from the file as it is then, so
// that what another process saved meanwhile can be kept. A file that exists but cannot be
// read is left as it is.
bool UpdateFileSafely(const char* windowsPath, std::size_t size, const FileUpdate& update, std::string& why);
