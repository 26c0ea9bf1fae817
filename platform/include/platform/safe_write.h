// The game's own small files ("score.dat", the settings in "cnf"): read only when they are
// regular files, never past a bound, and replaced so that a crash, a full disk or a
// file-size limit part-way leaves the old one.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <span>
#include <string>
#include <vector>

enum class SmallFileRead {
    Read,        // `got` bytes were read
    Missing,     // nothing of that name
    Unreadable,  // something is there but cannot be read: `why` says what
};

// Reads at most `capacity` bytes from the start of the file named by the Windows-style
// path. Pipes, devices and directories are never opened for reading, so nothing blocks.
SmallFileRead ReadSmallFile(const char* windowsPath, void* buffer, std::size_t capacity, std::size_t& got,
                            std::string& why);

// Makes the bytes to write from what the file holds at the save: `current` is up to
// `bytes.size()` bytes from its start, empty when there is no file. It may be called from
// a signal handler, so it must not allocate.
using SaveMerge = void (*)(std::span<const unsigned char> current, std::span<unsigned char> bytes);

// The lines a save writes on stderr, each in one write: the first two end with a newline;
// the reason of a failure and a newline follow the last.
struct SaveLines {
    std::string waiting;      // once, when the save waits for the folder's lock
    std::string unlocked;     // when the wait ends with the lock still held
    std::string failureLead;  // before the reason of a failed save
};

// One save of one file, made ready ahead and run later, as often as needed. Prepare does
// everything that needs memory: the path is mapped and its symbolic links followed (the
// link stays, its target is replaced in the target's folder), the folder is opened, the
// names and lines are composed. Run then does only system calls on what Prepare made, so
// it may run inside a signal handler (an abrupt end), where allocating could deadlock.
//
// Run writes the bytes to a temporary file beside the file, flushes and syncs it, then
// renames it over the file; a file with several hard links, one owned by another user or
// one in a folder the player may not write to is rewritten in place instead. A file that
// exists but is not a regular file, is not writable or cannot be read is left as it is.
// Any failure leaves the old file as it was; a file-size limit never ends the process by
// its signal. The temporary file is created afresh, never through whatever lies at its
// name, and what an interrupted save left there is cleared by the next save.
//
// Saves of one file by several processes (copies of the game sharing a folder) take turns
// by a lock on the folder. A save waits up to `lockWaitMilliseconds` for its turn; with
// the lock still held then, it saves anyway, from what the file holds at that moment, under
// a temporary name of its own: the merge keeps what the others saved until then, and the
// file is never torn. A save that holds the lock longer and renames after it wins.
class PreparedSave {
public:
    PreparedSave() = default;
    ~PreparedSave();
    PreparedSave(const PreparedSave&) = delete;
    PreparedSave& operator=(const PreparedSave&) = delete;

    // false when the file cannot be saved at all (Run would fail with the same reason).
    bool Prepare(const char* windowsPath, std::size_t size, SaveLines lines);
    // false when this save was not written; Why() then says what went wrong.
    bool Run(SaveMerge merge, int lockWaitMilliseconds) noexcept;
    const char* Why() const noexcept { return why_; }
    // One line on stderr: the failure lead and Why().
    void ReportFailure() const noexcept;

private:
    bool Write(SaveMerge merge, bool locked) noexcept;
    bool Replace(bool locked, mode_t mode) noexcept;
    bool RewriteInPlace() noexcept;
    bool Fail(const char* first, const char* second = "", const char* third = "") noexcept;

    bool ready_ = false;
    int folder_ = -1;         // the file's folder, open for the whole life of the save
    std::string name_;        // the file's name in it
    std::string temporary_;   // the usual name of the save's temporary file
    mode_t newFileMode_ = 0;  // the permissions a new file gets
    SaveLines lines_;
    std::vector<unsigned char> current_;
    std::vector<unsigned char> bytes_;
    char why_[512] = {};
};
