// The safe save: prepared ahead, then run with system calls only (see safe_write.h). Its
// pieces have files of their own: the folder's lock (save_lock.cpp), the temporary names
// and the clean-up (save_names.cpp), the bounded read of the file (bounded_read.cpp).
#include "platform/safe_write.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "files/bounded_read.h"
#include "files/descriptor.h"
#include "files/save_lock.h"
#include "files/save_names.h"
#include "platform/win_path.h"
#include "system/signal_safe_text.h"

namespace fs = std::filesystem;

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

// The file a chain of symbolic links ends at (which need not exist yet).
bool FollowLinks(std::string& path, std::string& why) {
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) return true;
        fs::path next = fs::read_symlink(path, error);
        if (error) {
            why = error.message();
            return false;
        }
        if (next.is_relative()) next = fs::path(path).parent_path() / next;
        path = next.string();
    }
    why = platform::ErrorDescription(ELOOP);
    return false;
}

// The folder for the whole life of the save: readable where it may be, so that it can be
// locked and synced; otherwise only as a place to name files in.
int OpenFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES) return fd;
    return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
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
    if (folder_ >= 0) ::close(folder_);
    folder_ = -1;
    ready_ = false;
    lines_ = std::move(lines);
    current_.assign(size, 0);
    bytes_.assign(size, 0);
    newFileMode_ = NewFileMode();
    std::string target = windowsPath == nullptr ? std::string() : platform::ToHostPath(windowsPath);
    if (target.empty()) return Fail("the path names no place on this machine");
    std::string why;
    if (!FollowLinks(target, why)) return Fail(why.c_str());
    const fs::path targetPath(target);
    name_ = targetPath.filename().string();
    temporary_ = platform::UsualTemporaryName(name_);
    fs::path folder = targetPath.parent_path();
    if (folder.empty()) folder = ".";
    folder_ = OpenFolder(folder);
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
    if (!ready_) return false;  // Why() says what Prepare met
    // Every write of a save starts at offset 0 and is as long as the save, so with the limit
    // checked here none of them can meet the file-size limit (whose signal would end the
    // process, wherever it is not ignored).
    struct rlimit sizeLimit {};
    if (::getrlimit(RLIMIT_FSIZE, &sizeLimit) == 0 && sizeLimit.rlim_cur != RLIM_INFINITY &&
        sizeLimit.rlim_cur < bytes_.size()) {
        return Fail("the file-size limit is below the file's size");
    }
    const platform::FolderTurn turn = platform::TakeFolderTurn(folder_, lockWaitMilliseconds, lines_.waiting);
    if (turn == platform::FolderTurn::StillHeld) platform::WriteToStderr({lines_.unlocked});
    const bool locked = turn == platform::FolderTurn::Taken;
    const bool saved = Write(merge, locked);
    if (locked) platform::GiveFolderTurn(folder_);
    return saved;
}

// Locked, the file is as the other saves left it, and stays so until this one ends; past
// the wait, it is taken as it is at this moment.
bool PreparedSave::Write(SaveMerge merge, bool locked) noexcept {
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
    merge(std::span<const unsigned char>(current_.data(), got), std::span<unsigned char>(bytes_));

    if (locked) platform::RemoveLeftover(folder_, temporary_, bytes_.size());
    // A folder the player may not write to (an installed game) holding a score.dat they
    // may: the file itself is theirs to write, as a plain write would.
    const bool folderClosed = ::faccessat(folder_, ".", W_OK, AT_EACCESS) != 0 && errno == EACCES;
    // A file another user owns stays theirs: a replacement would be ours, and a shared
    // folder with the sticky bit (as /tmp) does not even let it be renamed over.
    const bool othersFile = exists && existing.st_uid != ::geteuid();
    if (exists && (existing.st_nlink > 1 || folderClosed || othersFile)) return RewriteInPlace();
    // The replacement carries the permissions that rewriting the file in place would have
    // left: the old file's, or the usual ones for a new file.
    return Replace(locked, exists ? (existing.st_mode & 07777) : newFileMode_);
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

// Unlocked, the usual temporary name may be another save's: this one takes a name of its own.
bool PreparedSave::Replace(bool locked, mode_t mode) noexcept {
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
    if (error == 0 && ::renameat(folder_, temporary, folder_, name_.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlinkat(folder_, temporary, 0);
        return Fail(platform::ErrorDescription(error));
    }
    // The rename itself reaches the disk with its folder; a folder open only by its path
    // cannot be synced, and then the disk's own time will do.
    ::fsync(folder_);
    return true;
}
