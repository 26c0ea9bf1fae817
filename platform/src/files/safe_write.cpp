#include "platform/safe_write.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "files/files.h"
#include "platform/win_path.h"

namespace fs = std::filesystem;

namespace {

std::string ErrorText(int error) { return std::system_category().message(error); }

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { Close(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void Reset(int fd) {
        Close();
        fd_ = fd;
    }
    bool Close() {
        const bool closed = fd_ < 0 || ::close(fd_) == 0;
        fd_ = -1;
        return closed;
    }

private:
    int fd_;
};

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

// The one temporary file of a save: a fixed name beside the file, so that at most one
// exists whatever happened to earlier saves. A lock on it keeps two saves of the same
// file (two copies of the game) from writing into each other's temporary file.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (owned_) ::unlink(path_.c_str());
    }

    bool Open(mode_t mode, std::string& why) {
        fd_.Reset(::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
        if (!fd_.valid()) return Fail(errno, why);
        struct stat opened {};
        struct stat named {};
        if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(fd_.get(), &opened) != 0 ||
            ::lstat(path_.c_str(), &named) != 0 || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino ||
            !S_ISREG(opened.st_mode)) {
            why = "another save of it is under way";
            return false;
        }
        owned_ = true;
        if (::ftruncate(fd_.get(), 0) != 0 || ::fchmod(fd_.get(), mode) != 0) return Fail(errno, why);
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
    bool owned_ = false;  // ours to remove: locked by this save and not yet renamed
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

// Earlier builds named their temporary files ".murukuno-" and six random characters.
void RemoveEarlierLeftovers(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() != 16 || name.rfind(".murukuno-", 0) != 0) continue;
        std::error_code ignored;
        if (it->is_regular_file(ignored) && !it->is_symlink(ignored)) fs::remove(it->path(), ignored);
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

bool ReplaceFileSafely(const char* windowsPath, const void* data, std::size_t size, std::string& why) {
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

    RemoveEarlierLeftovers(folder);
    // A folder the player may not write to (an installed game) holding a score.dat they
    // may: the file itself is theirs to write, as a plain write would.
    const bool folderClosed = ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
    // A file another user owns stays theirs: a replacement would be ours, and a shared
    // folder with the sticky bit (as /tmp) does not even let it be renamed over.
    const bool othersFile = exists && existing.st_uid != ::geteuid();
    if (exists && (existing.st_nlink > 1 || folderClosed || othersFile)) return RewriteInPlace(target, data, size, why);
    TemporaryFile temp((folder / ("." + name + ".murukuno-save")).string());
    // The replacement carries the permissions that rewriting the file in place would have
    // left: the old file's, or the usual ones for a new file.
    const mode_t mode = exists ? (existing.st_mode & 07777) : NewFileMode();
    if (!temp.Open(mode, why) || !temp.Write(data, size, why) || !temp.RenameTo(target, why)) return false;
    SyncFolder(folder);
    return true;
}
