// The safe save: prepared ahead, then run with system calls only (see safe_write.h). Its
// pieces have files of their own: the folder's lock (save_lock.cpp), the temporary names
// and the left saves (save_names.cpp), the bounded read of the file (bounded_read.cpp).
#include "platform/safe_write.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "files/bounded_read.h"
#include "files/descriptor.h"
#include "files/link_walk.h"
#include "files/save_lock.h"
#include "files/save_names.h"
#include "platform/win_path.h"
#include "system/signal_safe_text.h"

namespace {

bool WriteAllAt(int fd, const unsigned char* bytes, std::size_t size, int& error) noexcept {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            error = written < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

PreparedSave::~PreparedSave() {
    if (folder_ >= 0) ::close(folder_);
}

bool PreparedSave::Prepare(const char* windowsPath, std::size_t size, SaveLines lines) {
    // An abrupt end on another thread may be running the save made ready before: what it
    // uses is freed only once it is done.
    platform::TakeProcessTurn(busy_, -1);
    if (folder_ >= 0) ::close(folder_);
    folder_ = -1;
    ready_ = false;
    lines_ = std::move(lines);
    current_.assign(size, 0);
    bytes_.assign(size, 0);
    newFileMode_ = NewFileMode();
    const bool prepared = Open(windowsPath);
    busy_.store(false, std::memory_order_release);
    return prepared;
}

bool PreparedSave::Open(const char* windowsPath) {
    const std::string target = windowsPath == nullptr ? std::string() : platform::ToHostPath(windowsPath);
    if (target.empty()) return Fail("the path names no place on this machine");
    platform::LinkWalk walk = platform::FollowLinks(target);
    if (!walk.folder.valid()) return Fail(platform::ErrorDescription(walk.error));
    name_ = walk.name;
    temporary_ = platform::UsualTemporaryName(name_);
    // Readable where it may be, so that it can be locked, listed and synced; otherwise only
    // as a place to name files in.
    folder_ = ::openat(walk.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0 && errno != EACCES) return Fail(platform::ErrorDescription(errno));
    if (folder_ < 0) folder_ = ::dup(walk.folder.get());
    if (folder_ < 0) return Fail(platform::ErrorDescription(errno));
    ready_ = true;
    return true;
}

bool PreparedSave::Fail(const char* first, const char* second, const char* third) noexcept {
    std::size_t length = 0;
    for (const char* piece : {first, second, third}) {
        for (; *piece != '\0' && length + 1 < sizeof why_; ++piece) why_[length++] = *piece;
    }
    why_[length] = '\0';
    return false;
}

void PreparedSave::ReportFailure() const noexcept { platform::WriteToStderr({lines_.failureLead, why_, "\n"}); }

bool PreparedSave::Run(SaveMerge merge, int lockWaitMilliseconds) noexcept {
    return RunInTurn(merge, lockWaitMilliseconds, false);
}

bool PreparedSave::RunIfFree(SaveMerge merge) noexcept { return RunInTurn(merge, 0, true); }

int PreparedSave::FoldLeftSaves(SaveMerge merge, std::span<unsigned char> bytes) noexcept {
    if (!platform::TakeProcessTurn(busy_, 0)) return 0;
    int found = 0;
    if (ready_ && bytes.size() == bytes_.size()) {
        std::copy(bytes.begin(), bytes.end(), bytes_.begin());
        found = FoldLeft(merge, false);
        std::copy(bytes_.begin(), bytes_.end(), bytes.begin());
    }
    busy_.store(false, std::memory_order_release);
    return found;
}

bool PreparedSave::RunInTurn(SaveMerge merge, int lockWaitMilliseconds, bool onlyLocked) noexcept {
    if (!ready_) return false;  // Why() says what Prepare met
    // Every write of a save starts at offset 0 and is as long as the save, so with the limit
    // checked here none of them can meet the file-size limit (whose signal would end the
    // process, wherever it is not ignored).
    struct rlimit sizeLimit {};
    if (::getrlimit(RLIMIT_FSIZE, &sizeLimit) == 0 && sizeLimit.rlim_cur != RLIM_INFINITY &&
        sizeLimit.rlim_cur < bytes_.size()) {
        return Fail("the file-size limit is below the file's size");
    }
    using platform::FolderTurn;
    const FolderTurn turn = platform::TakeFolderTurn(busy_, folder_, lockWaitMilliseconds, lines_.waiting);
    if (turn == FolderTurn::Busy) return Fail("another save of it in this game did not end in time");
    bool saved = false;
    if (turn == FolderTurn::Taken || !onlyLocked) {
        if (turn == FolderTurn::StillHeld) platform::WriteToStderr({lines_.unlocked});
        saved = Write(merge, turn == FolderTurn::Taken, turn == FolderTurn::StillHeld);
    }
    platform::GiveFolderTurn(busy_, folder_, turn);
    return saved;
}

// The left saves folded into the bytes, read one at a time into the room of the file's
// own bytes; remembered, to be removed once the file holds them.
int PreparedSave::FoldLeft(SaveMerge merge, bool remember) noexcept {
    takenInCount_ = 0;
    int found = 0;
    platform::FolderListing listing(folder_);
    for (const char* entry = listing.Next(); entry != nullptr; entry = listing.Next()) {
        if (remember && takenInCount_ == takenIn_.size()) break;  // the rest wait for the next save
        struct stat info {};
        const int fd = platform::OpenLeftSave(folder_, entry, temporary_, bytes_.size(), info);
        if (fd < 0) continue;
        std::size_t got = 0;
        for (ssize_t n = 1; n != 0 && got < current_.size();) {
            n = ::read(fd, current_.data() + got, current_.size() - got);
            if (n < 0 && errno != EINTR) break;
            if (n > 0) got += static_cast<std::size_t>(n);
        }
        ::close(fd);
        if (got != current_.size()) continue;
        merge.fold(std::span<const unsigned char>(current_), std::span<unsigned char>(bytes_));
        ++found;
        if (remember) takenIn_[takenInCount_++] = info.st_ino;
    }
    return found;
}

// Only what was taken in goes: a save left meanwhile waits for the next one.
void PreparedSave::RemoveTakenIn() noexcept {
    if (takenInCount_ == 0) return;
    platform::FolderListing listing(folder_);
    for (const char* entry = listing.Next(); entry != nullptr; entry = listing.Next()) {
        struct stat info {};
        const int fd = platform::OpenLeftSave(folder_, entry, temporary_, bytes_.size(), info);
        if (fd < 0) continue;
        ::close(fd);
        const auto taken = takenIn_.begin() + static_cast<std::ptrdiff_t>(takenInCount_);
        if (std::find(takenIn_.begin(), taken, info.st_ino) != taken) ::unlinkat(folder_, entry, 0);
    }
    takenInCount_ = 0;
}

// Locked, the file is as the other saves left it, and stays so until this one ends; past
// the wait, it is taken as it is at this moment, and only left beside it.
bool PreparedSave::Write(SaveMerge merge, bool locked, bool leaveAside) noexcept {
    struct stat existing {};
    const bool exists = ::fstatat(folder_, name_.c_str(), &existing, 0) == 0;
    if (exists && !S_ISREG(existing.st_mode)) return Fail(name_.c_str(), " is not a regular file");
    if (exists && ::faccessat(folder_, name_.c_str(), W_OK, AT_EACCESS) != 0) {
        return errno == EACCES ? Fail(name_.c_str(), " is read-only") : Fail(platform::ErrorDescription(errno));
    }
    std::size_t got = 0;
    const char* reason = "";
    if (exists && platform::ReadRegularFileAt(folder_, name_.c_str(), current_.data(), current_.size(), got, reason) ==
                      SmallFileRead::Unreadable) {
        return Fail(name_.c_str(), " cannot be read: ", reason);
    }
    merge.own(std::span<unsigned char>(bytes_));
    merge.fold(std::span<const unsigned char>(current_.data(), got), std::span<unsigned char>(bytes_));
    takenInCount_ = 0;
    if (locked) {
        FoldLeft(merge, true);
        platform::RemoveLeftover(folder_, temporary_, bytes_.size());
    }

    // A folder the player may not write to (an installed game) holding a score.dat they
    // may: the file itself is theirs to write, as a plain write would.
    const bool folderClosed = ::faccessat(folder_, ".", W_OK, AT_EACCESS) != 0 && errno == EACCES;
    // A file another user owns stays theirs: a replacement would be ours, and a shared
    // folder with the sticky bit (as /tmp) does not even let it be renamed over.
    const bool othersFile = exists && existing.st_uid != ::geteuid();
    // The replacement carries the permissions that rewriting the file in place would have
    // left: the old file's, or the usual ones for a new file.
    const mode_t mode = exists ? (existing.st_mode & 07777) : newFileMode_;
    if (leaveAside && !folderClosed) return Replace(false, true, mode);
    const bool saved = exists && (existing.st_nlink > 1 || folderClosed || othersFile) ? RewriteInPlace()
                                                                                       : Replace(locked, false, mode);
    if (saved && locked) RemoveTakenIn();
    return saved;
}

// Several names share the file: a rename would part them, so the bytes go into the file
// itself in one write, after the checks that make a failure part-way unlikely.
bool PreparedSave::RewriteInPlace() noexcept {
    const int fd = ::openat(folder_, name_.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return Fail(platform::ErrorDescription(errno));
    const platform::Descriptor closer(fd);
    int error = 0;
    if (!WriteAllAt(fd, bytes_.data(), bytes_.size(), error)) return Fail(platform::ErrorDescription(error));
    if (::ftruncate(fd, static_cast<off_t>(bytes_.size())) != 0 || ::fsync(fd) != 0) {
        return Fail(platform::ErrorDescription(errno));
    }
    return true;
}

// Unlocked, the usual temporary name may be another save's: this one takes a name of its
// own. Left aside, the temporary file is the save, for the next one to take in.
bool PreparedSave::Replace(bool locked, bool leaveAside, mode_t mode) noexcept {
    char temporary[NAME_MAX + 1];
    const int fd = platform::CreateTemporaryFile(folder_, temporary_, locked, temporary);
    if (fd < 0) return Fail(platform::ErrorDescription(errno));
    int error = 0;
    {
        const platform::Descriptor closer(fd);
        if (::fchmod(fd, mode) != 0) error = errno;
        if (error == 0) WriteAllAt(fd, bytes_.data(), bytes_.size(), error);
        if (error == 0 && ::fsync(fd) != 0) error = errno;
    }
    if (error == 0 && !leaveAside && ::renameat(folder_, temporary, folder_, name_.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlinkat(folder_, temporary, 0);
        return Fail(platform::ErrorDescription(error));
    }
    // The rename itself reaches the disk with its folder (before the left saves it holds
    // are removed); a folder open only by its path cannot be synced, and then the disk's own
    // time will do.
    ::fsync(folder_);
    return true;
}
