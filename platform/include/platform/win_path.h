// Windows-style paths on the Linux file system, mapped the way Wine does it: the
// backslash (or slash) separates, the drive Z: is the root, a path without a drive is
// relative to the process's current directory, and a component that does not exist with
// its exact spelling matches a name that differs only in ASCII letter case.
// Paths are Shift-JIS bytes; names on disk are UTF-8.
//
// The program's own folder is shown as a drive of its own, P:\, once EnterProgramFolder
// has run: the Windows-style paths under it map back to the folder's exact host bytes,
// whatever its name (characters without a Shift-JIS form, a backslash, a case twin beside
// it) and however deep it lies.
#pragma once

#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace platform {

inline constexpr char ProgramDrive = 'P';

// Makes the program's folder the current directory: the folder of `commandPath` (argv[0]
// as the program was started, looked up along PATH when it names no folder) when it holds
// an entry named one of `dataNames` (in any ASCII letter case: the program's data, or
// what stands in for it); otherwise, where that path is a symbolic link, the first folder
// along the chain of links that does, or the folder of the binary it ends at. Links are
// followed from folder to folder, however long their paths add up to. Remembers the folder
// the program was started from (see FromStartFolder). false with `error` when the folder
// cannot be entered.
bool EnterProgramFolder(const char* commandPath, std::span<const std::string_view> dataNames, std::string& error);

// A path that the user gave (an environment variable): a relative one is taken from the
// folder the program was started from, not from the program's folder.
std::filesystem::path FromStartFolder(const std::filesystem::path& path);

// The absolute host path that a Windows path names, for messages to the user; the
// Windows path itself when it names no place on this machine.
std::string DescribeHostPath(std::string_view windowsPath);

// The host path for a Windows path; empty when the path names no place on this machine
// (another drive than Z:, a network path, bytes that are not Shift-JIS).
std::string ToHostPath(std::string_view windowsPath);

}  // namespace platform

// The game's own C-library opens ("cnf\\0screen.txt", "score.dat"). A "t" in the mode
// (text mode on Windows) is dropped. nullptr when the file cannot be opened. Opened for
// reading, only a regular file of at most 1 MiB is read (into a copy), so that a pipe, a
// device or a runaway file counts as missing.
std::FILE* OpenGameFile(const char* windowsPath, const char* mode);
