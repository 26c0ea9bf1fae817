/*
 * Replaces a file's contents by writing them to a temporary file in the same folder, flushing it
 * to disk and renaming it over the target. TemporaryFile owns the temporary's descriptor and name,
 * and the steps must run in order: creation, SetMode, WriteAll, SyncAndClose, RenameTo. Any step
 * that fails returns at once, and the destructor then closes and removes the temporary.
 */
#include "platform/safe_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/win_path.h"

namespace {

// Closes the descriptor and removes the temporary file unless the rename took it.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string pattern) : path_(std::move(pattern)) {
        // mkstemp rewrites the trailing XXXXXX in place, so path_ holds the real name afterwards;
        // on failure the name is cleared so that the destructor unlinks nothing.
        fd_ = ::mkstemp(path_.data());
        if (fd_ < 0) path_.clear();
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    // SyncAndClose sets fd_ to -1 and RenameTo clears path_, so each cleanup runs only when its
    // step has not already happened.
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }

    bool valid() const { return fd_ >= 0; }

    bool SetMode(mode_t mode) { return ::fchmod(fd_, mode) == 0; }

    bool WriteAll(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        // write may take fewer bytes than asked: the loop moves past what was written and retries
        // on EINTR; a size of 0 writes nothing and succeeds.
        while (size > 0) {
            const ssize_t written = ::write(fd_, bytes, size);
            if (written < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            bytes += written;
            size -= static_cast<std::size_t>(written);
        }
        return true;
    }

    bool SyncAndClose() {
        // Both calls run even when fsync fails, so the descriptor is closed exactly once.
        const bool synced = ::fsync(fd_) == 0;
        const bool closed = ::close(fd_) == 0;
        fd_ = -1;
        return synced && closed;
    }

    bool RenameTo(const std::string& target) {
        if (std::rename(path_.c_str(), target.c_str()) != 0) return false;
        path_.clear();
        return true;
    }

private:
    std::string path_;
    int fd_ = -1;
};

// mkstemp makes the file private; the replacement should carry the permissions that
// rewriting the file in place would have left: the old file's, or the usual ones for a
// new file.
mode_t ReplacementMode(const std::string& target) {
    struct stat existing {};
    // The mask keeps the permission bits, setuid, setgid and sticky among them, and drops the
    // file-type bits.
    if (::stat(target.c_str(), &existing) == 0) return existing.st_mode & 07777;
    // The umask can only be read by setting it, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool ReplaceFileSafely(const char* windowsPath, const void* data, std::size_t size) {
    const std::string target = platform::ToHostPath(windowsPath);
    std::filesystem::path folder = std::filesystem::path(target).parent_path();
    // A bare file name has an empty parent; "." keeps the temporary in the target's folder, where
    // the rename stays on one file system.
    if (folder.empty()) folder = ".";
    TemporaryFile temp((folder / ".murukuno-XXXXXX").string());
    if (!temp.valid()) return false;
    if (!temp.SetMode(ReplacementMode(target))) return false;
    if (!temp.WriteAll(data, size)) return false;
    if (!temp.SyncAndClose()) return false;
    return temp.RenameTo(target);
}
