// Files and paths: the plain-file reader, the file-access table through which every data
// file is read (so that archives can stand in for folders), Windows-style paths mapped to
// the host, the program's folder, and the safe writing and bounded reading of the game's
// own files. The kit's public side of it is platform/kit.h, platform/win_path.h and
// platform/safe_write.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/safe_write.h"

namespace platform {

// Why a data file could not be had.
enum class DataFileFailure { Missing, TooLarge, Unreadable };

// Reads a whole data file through the file-access table in force (so archives work).
std::optional<std::vector<std::uint8_t>> LoadDataFile(const char* path);
// A data file read a piece at a time through the file-access table in force, held whole
// where the archive layer decodes it into memory anyway, or decoded by the archive layer a
// piece at a time as it is read where it can. Like the table, it serves the one thread
// that opened it.
class DataFileReader {
public:
    // Null when the file cannot be had or is larger than MaxDataFileBytes; *failure, when
    // given, then says which. `whole`: the file will be read whole, so a file that the
    // archive layer decodes is decoded at once, straight into the reader's memory.
    static std::unique_ptr<DataFileReader> Open(const char* path, DataFileFailure* failure = nullptr,
                                                bool whole = false);
    ~DataFileReader();
    DataFileReader(const DataFileReader&) = delete;
    DataFileReader& operator=(const DataFileReader&) = delete;

    std::uint64_t Size() const { return size_; }
    // `count` bytes at `offset` within the file; returns how many could be read.
    std::size_t ReadAt(std::uint64_t offset, void* destination, std::size_t count);
    // The whole file, or nothing when it cannot be read in full. Once only: a file held
    // whole is handed over.
    std::optional<std::vector<std::uint8_t>> ReadWhole();
    // Gives back what decoding a piece at a time holds, until the next read.
    void Rest();
    // A read failed because the system would not give the memory for decoding.
    bool LackedMemory() const { return lackedMemory_; }

private:
    DataFileReader(std::uint32_t handle, std::uint64_t size, std::vector<std::uint8_t> whole, void* pieces);

    std::uint32_t handle_;  // 0 when the file is held whole or read in pieces
    std::uint64_t size_;
    std::vector<std::uint8_t> whole_;
    void* pieces_;  // the archive layer's, when it decodes the file a piece at a time
    bool lackedMemory_ = false;
};

// Marks the load under way on this thread as failed for lack of memory, or clears that
// (platform::LastLoadLackedMemory).
void NoteLoadLackedMemory(bool lacked);

void InstallFileLayer();   // at InitializeSystem: reset the archive layer, install its table
void ShutdownFileLayer();  // at ShutDownSystem: back to the start directory, close archives

// The game's own settings files: a stream over a copy of the file, or nullptr when it is
// missing, not a regular file or longer than `limit` bytes (bounded_read.cpp).
std::FILE* OpenBoundedCopy(const std::string& hostPath, std::size_t limit);
constexpr std::size_t GameFileLimit = 1 << 20;

// Names as Windows compares them, equal but for ASCII letter case (case_lookup.cpp).
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
// The entry of a folder (by its path, "" for the current one, or held open) that equals
// `name` but for ASCII letter case; nothing when there is none or the folder cannot be read.
std::optional<std::string> FindIgnoringCase(const std::string& directory, std::string_view name);
std::optional<std::string> FindIgnoringCase(int directory, std::string_view name);

// Reads at most `capacity` bytes from the start of `name` in the folder `folder` (AT_FDCWD
// for a path): only a regular file, and never blocking on a pipe. Safe in a signal handler;
// `why` is a fixed text (bounded_read.cpp).
SmallFileRead ReadRegularFileAt(int folder, const char* name, void* buffer, std::size_t capacity, std::size_t& got,
                                const char*& why) noexcept;

// The pieces of a safe save (safe_write.cpp), each safe in a signal handler.
// The folder's lock, the save's turn among the processes (save_lock.cpp): waits up to
// `waitMilliseconds`, writing `waitingLine` once when the turn is slow to come.
enum class FolderTurn {
    Taken,       // this save holds the lock until GiveFolderTurn
    Unlockable,  // the folder cannot be locked at all (no permission, no locks on its disk)
    StillHeld,   // the lock stayed held all the while
};
FolderTurn TakeFolderTurn(int folder, int waitMilliseconds, const std::string& waitingLine) noexcept;
void GiveFolderTurn(int folder) noexcept;

// The save's temporary names and the clean-up of what an interrupted save left
// (save_names.cpp). The usual name is fixed, so that a crash leaves at most one.
std::string UsualTemporaryName(const std::string& fileName);
// Creates a temporary file afresh in `folder`, never through whatever lies at the name: the
// usual name when `usualAllowed`, otherwise (or when something else holds it) a name of
// this process's own. Writes the name taken into `taken`; -1 with errno on failure.
int CreateTemporaryFile(int folder, const std::string& usualName, bool usualAllowed, std::span<char> taken) noexcept;
// Removes the usual temporary name when what lies there can only be an interrupted save's:
// a regular file of this user with no other name and no larger than a save. Only under the
// folder's lock, when no save of ours can be using it.
void RemoveLeftover(int folder, const std::string& usualName, std::size_t saveSize) noexcept;

// What a signal handler may use to report (signal_safe_text.cpp): the fixed description of
// an errno value, and pieces written to stderr in one call, so that a line stays whole.
const char* ErrorDescription(int error) noexcept;
void WriteToStderr(std::initializer_list<std::string_view> pieces) noexcept;

// The program's folder (program_folder.cpp).
struct ProgramFolder {
    std::string hostPath;  // absolute, symlinks unresolved; empty when unknown
    bool current = false;  // the process's current directory is this folder
};
// null until EnterProgramFolder succeeded.
const ProgramFolder* EnteredProgramFolder();
void SetProgramFolderCurrent(bool current);

}  // namespace platform
