#include "platform/safe_write.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "files/descriptor.h"
#include "files/files.h"
#include "platform/win_path.h"

namespace fs = std::filesystem;

namespace {

std::string ErrorText(int error) { return std::system_category().message(error); }

using platform::Descriptor;

bool WriteAllAt(int fd, const void* data, std::size_t size, int& error) {
    const auto* bytes = static_cast<const unsigned char*>(data);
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

// A save's temporary file, created afresh beside the file so that nothing already there (a
// leftover, a link, a folder, another user's file) is ever written through. Its usual name
// is fixed, so that a crash leaves at most one; when something that is not the save's own
// holds that name, a free name of the same stem is taken.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (owned_) ::unlink(path_.c_str());
    }

    bool Create(const std::string& stem, mode_t mode, std::string& why) {
        path_ = stem;
        fd_.Reset(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
        if (!fd_.valid() && errno == EEXIST) {
            path_ = stem + "-XXXXXX";
            fd_.Reset(::mkostemp(path_.data(), O_CLOEXEC));
        }
        if (!fd_.valid()) return Fail(errno, why);
        owned_ = true;
        if (::fchmod(fd_.get(), mode) != 0) return Fail(errno, why);
        return true;
    }

    bool Write(const void* data, std::size_t size, std::string& why) {
        int error = 0;
        if (!WriteAllAt(fd_.get(), data, size, error)) return Fail(error, why);
        if (::fsync(fd_.get()) != 0) return Fail(errno, why);
        return true;
    }

    bool RenameTo(const std::string& target, std::string& why) {
        if (std::rename(path_.c_str(), target.c_str()) != 0) return Fail(errno, why);
        owned_ = false;
        return true;
    }

private:
    static bool Fail(int error, std::string& why) {
        why = ErrorText(error);
        return false;
    }

    std::string path_;
    Descriptor fd_;
    bool owned_ = false;  // created by this save and not yet renamed
};

// One save of a file at a time, among all the copies of the game: the lock is on the
// file's folder, which exists and stays the same whatever the save does inside it (the file
// itself is replaced, its temporary file comes and goes), even where only the file is
// writable. It goes with the process, so a crash never leaves it held. A save that finds
// another one under way waits for it, for a while.
class FolderLock {
public:
    // false only when another save held the folder all the while. A folder that cannot be
    // opened or locked (no read permission, a file system without locks) is saved into
    // unlocked, as a single game would.
    bool Take(const fs::path& folder) {
        fd_.Reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd_.valid()) return true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    Descriptor fd_;
};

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
    why = ErrorText(ELOOP);
    return false;
}

// A file that only a save can have left: a regular file of this user with no other name.
bool IsOwnLeftover(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
           info.st_nlink == 1;
}

// What interrupted saves left: the temporary names of this build (`stem`, and `stem` with a
// dash and six characters), and those of earlier builds, ".murukuno-" and six characters.
// Run under the folder's lock, so no live save is using them.
void RemoveLeftovers(const fs::path& folder, const std::string& stem) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const bool earlier = name.size() == 16 && name.rfind(".murukuno-", 0) == 0;
        const bool ours = name == stem || (name.size() == stem.size() + 7 && name.rfind(stem + "-", 0) == 0);
        if ((earlier || ours) && IsOwnLeftover(it->path())) ::unlink(it->path().c_str());
    }
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Several names share the file: a rename would part them, so the bytes go into the file
// itself in one write, after the checks that make a failure part-way unlikely.
bool RewriteInPlace(const std::string& target, const void* data, std::size_t size, std::string& why) {
    const Descriptor fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    int error = 0;
    if (!fd.valid()) {
        error = errno;
    } else if (WriteAllAt(fd.get(), data, size, error) &&
               (::ftruncate(fd.get(), static_cast<off_t>(size)) != 0 || ::fsync(fd.get()) != 0)) {
        error = errno;
    }
    if (error != 0) why = ErrorText(error);
    return error == 0;
}

void SyncFolder(const fs::path& folder) {
    const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) ::fsync(fd.get());
}

SmallFileRead ReadHostFile(const std::string& hostPath, void* buffer, std::size_t capacity, std::size_t& got,
                           std::string& why) {
    got = 0;
    // Non-blocking, so that a named pipe is refused by the type check rather than waited on.
    const Descriptor fd(::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid()) {
        if (errno == ENOENT || errno == ENOTDIR) return SmallFileRead::Missing;
        why = ErrorText(errno);
        return SmallFileRead::Unreadable;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        why = "not a regular file";
        return SmallFileRead::Unreadable;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (got < capacity) {
        const ssize_t n = ::read(fd.get(), bytes + got, capacity - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = ErrorText(errno);
            return SmallFileRead::Unreadable;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return SmallFileRead::Read;
}

}  // namespace

namespace platform {

std::FILE* OpenBoundedCopy(const std::string& hostPath, std::size_t limit) {
    std::vector<unsigned char> bytes(limit + 1);
    std::size_t got = 0;
    std::string why;
    if (ReadHostFile(hostPath, bytes.data(), bytes.size(), got, why) != SmallFileRead::Read || got > limit) {
        return nullptr;
    }
    // A stream of its own buffer (freed at fclose) holding the bytes read.
    std::FILE* copy = ::fmemopen(nullptr, got + 1, "w+");
    if (copy == nullptr) return nullptr;
    if (std::fwrite(bytes.data(), 1, got, copy) != got || std::fseek(copy, 0, SEEK_SET) != 0) {
        std::fclose(copy);
        return nullptr;
    }
    return copy;
}

}  // namespace platform

SmallFileRead ReadSmallFile(const char* windowsPath, void* buffer, std::size_t capacity, std::size_t& got,
                            std::string& why) {
    got = 0;
    const std::string host = windowsPath == nullptr ? std::string() : platform::ToHostPath(windowsPath);
    if (host.empty()) return SmallFileRead::Missing;
    return ReadHostFile(host, buffer, capacity, got, why);
}

bool UpdateFileSafely(const char* windowsPath, std::size_t size, const FileUpdate& update, std::string& why) {
    std::string target = windowsPath == nullptr ? std::string() : platform::ToHostPath(windowsPath);
    if (target.empty()) {
        why = "the path names no place on this machine";
        return false;
    }
    if (!FollowLinks(target, why)) return false;
    const fs::path targetPath(target);
    const std::string name = targetPath.filename().string();
    fs::path folder = targetPath.parent_path();
    if (folder.empty()) folder = ".";

    // Every write of a save starts at offset 0 and is `size` bytes long, so with the limit
    // checked here none of them can meet the file-size limit (whose signal would end the
    // process, wherever it is not ignored).
    struct rlimit sizeLimit {};
    if (::getrlimit(RLIMIT_FSIZE, &sizeLimit) == 0 && sizeLimit.rlim_cur != RLIM_INFINITY &&
        sizeLimit.rlim_cur < size) {
        why = "the file-size limit is below " + std::to_string(size) + " bytes";
        return false;
    }
    FolderLock lock;
    if (!lock.Take(folder)) {
        why = "another save of it is under way";
        return false;
    }
    // From here on the file is as the other saves left it, and stays so until this one ends.
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        why = name + " is not a regular file";
        return false;
    }
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        why = errno == EACCES ? name + " is read-only" : ErrorText(errno);
        return false;
    }
    std::vector<unsigned char> current(size);
    std::size_t got = 0;
    if (exists && ReadHostFile(target, current.data(), size, got, why) == SmallFileRead::Unreadable) {
        why = name + " cannot be read: " + why;
        return false;
    }
    std::vector<unsigned char> bytes(size);
    update(std::span<const unsigned char>(current.data(), got), std::span<unsigned char>(bytes));

    const std::string stem = "." + name + ".murukuno-save";
    RemoveLeftovers(folder, stem);
    // A folder the player may not write to (an installed game) holding a score.dat they
    // may: the file itself is theirs to write, as a plain write would.
    const bool folderClosed = ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
    // A file another user owns stays theirs: a replacement would be ours, and a shared
    // folder with the sticky bit (as /tmp) does not even let it be renamed over.
    const bool othersFile = exists && existing.st_uid != ::geteuid();
    if (exists && (existing.st_nlink > 1 || folderClosed || othersFile)) {
        return RewriteInPlace(target, bytes.data(), size, why);
    }
    // The replacement carries the permissions that rewriting the file in place would have
    // left: the old file's, or the usual ones for a new file.
    const mode_t mode = exists ? (existing.st_mode & 07777) : NewFileMode();
    TemporaryFile temp;
    if (!temp.Create((folder / stem).string(), mode, why) || !temp.Write(bytes.data(), size, why) ||
        !temp.RenameTo(target, why)) {
        return false;
    }
    SyncFolder(folder);
    return true;
}

bool ReplaceFileSafely(const char* windowsPath, const void* data, std::size_t size, std::string& why) {
    return UpdateFileSafely(
        windowsPath, size,
        [data](std::span<const unsigned char>, std::span<unsigned char> bytes) {
            if (!bytes.empty()) std::memcpy(bytes.data(), data, bytes.size());
        },
        why);
}
