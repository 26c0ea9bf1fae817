// Windows-style paths on the Linux file system, mapped the way Wine does it: the
// backslash (or slash) separates, the drive Z: is the root, a path without a drive is
// relative to the process's current directory, and a component that does not exist with
// its exact spelling matches a name that differs only in ASCII letter case.
// Paths are Shift-JIS bytes; names on disk are UTF-8.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

// The host path for a Windows path; empty when the path names no place on this machine
// (another drive than Z:, a network path, bytes that are not Shift-JIS).
std::string ToHostPath(std::string_view windowsPath);

}  // namespace platform

// The game's own C-library opens ("cnf\\0screen.txt", "score.dat"). A "t" in the mode
// (text mode on Windows) is dropped. nullptr when the file cannot be opened. Opened for
// reading, only a regular file of at most 1 MiB is read (into a copy), so that a pipe, a
// device or a runaway file counts as missing.
std::FILE* OpenGameFile(const char* windowsPath, const char* mode);
