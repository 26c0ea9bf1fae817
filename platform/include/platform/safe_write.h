// The game's own small files ("score.dat", the settings in "cnf"): read only when they are
// regular files, never past a bound, and replaced so that a crash, a full disk or a
// file-size limit part-way leaves the old one.
#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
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

// What a save writes. `own` fills the bytes with what this run keeps; `fold` then takes in
// what another save kept (`theirs`: up to `bytes.size()` bytes from the start of a file,
// empty when there is none), so that neither undoes the other. Either may be called from
// a signal handler, so neither may allocate.
struct SaveMerge {
    void (*own)(std::span<unsigned char> bytes);
    void (*fold)(std::span<const unsigned char> theirs, std::span<unsigned char> bytes);
};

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
// name.
//
// Saves of one file by several processes (copies of the game sharing a folder) take turns
// by a lock on the folder, and saves of one PreparedSave by two threads of a process (the
// game's end, and an abrupt end on another thread) take turns by a flag of its own. A save
// waits up to `lockWaitMilliseconds` for its turn. Without the turn then it never replaces
// the file, since a save under way could rename after it: what it keeps is left beside
// the file as its temporary file, under a name of its own, and the next save that has the
// turn takes that in and removes it. A left save is recognized exactly: a regular file of
// this user at one of the save's temporary names, with no other name and exactly the size
// of a save; so is what an interrupted save had written in full. Only in a folder where no
// file can be left is the file rewritten in place, from what it holds at that moment.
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
    // Folds the saves left beside the file into `bytes` (as long as a save); the number found.
    int FoldLeftSaves(SaveMerge merge, std::span<unsigned char> bytes) noexcept;
    // Run, only when the turn is free at once: false, with nothing written, when it is not.
    bool RunIfFree(SaveMerge merge) noexcept;
    const char* Why() const noexcept { return why_; }
    // One line on stderr: the failure lead and Why().
    void ReportFailure() const noexcept;

private:
    bool Open(const char* windowsPath);
    bool RunInTurn(SaveMerge merge, int lockWaitMilliseconds, bool onlyLocked) noexcept;
    bool Write(SaveMerge merge, bool locked, bool leaveAside) noexcept;
    int FoldLeft(SaveMerge merge, bool remember) noexcept;
    void RemoveTakenIn() noexcept;
    bool Replace(bool locked, bool leaveAside, mode_t mode) noexcept;
    bool RewriteInPlace() noexcept;
    bool Fail(const char* first, const char* second = "", const char* third = "") noexcept;

    // Held by the thread whose save runs or is made ready; never waited on past a bound by Run.
    std::atomic<bool> busy_{false};
    bool ready_ = false;
    int folder_ = -1;         // the file's folder, open for the whole life of the save
    std::string name_;        // the file's name in it
    std::string temporary_;   // the usual name of the save's temporary file
    mode_t newFileMode_ = 0;  // the permissions a new file gets
    SaveLines lines_;
    std::vector<unsigned char> current_;
    std::vector<unsigned char> bytes_;
    // The left saves taken into the bytes under way, removed once the file holds them.
    std::array<ino_t, 64> takenIn_{};
    std::size_t takenInCount_ = 0;
    char why_[512] = {};
};
