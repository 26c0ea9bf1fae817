#include "files/capture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

std::optional<CaptureFile> CaptureFile::Open(const std::filesystem::path& path) {
    CaptureFile file;
    const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    file.folder_.Reset(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    file.name_ = path.filename().string();
    if (!file.folder_.valid() || file.name_.empty()) return std::nullopt;
    file.fd_.Reset(::openat(file.folder_.get(), file.name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file.fd_.valid() && errno == EEXIST) {
        // Something is at the name already (a link that leads nowhere yet, too): written
        // through as asked, but never ours to remove.
        file.fd_.Reset(
            ::openat(file.folder_.get(), file.name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        file.folder_.Close();
    }
    struct stat opened {};
    if (!file.fd_.valid() || ::fstat(file.fd_.get(), &opened) != 0) return std::nullopt;
    file.device_ = opened.st_dev;
    file.inode_ = opened.st_ino;
    file.regular_ = S_ISREG(opened.st_mode);
    return file;
}

bool CaptureFile::Write(const void* data, std::size_t size, std::optional<off_t> at) {
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = at ? ::pwrite(fd_.get(), bytes + done, size - done, *at + static_cast<off_t>(done))
                                   : ::write(fd_.get(), bytes + done, size - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

bool CaptureFile::Discard() {
    struct stat atName {};
    const bool ours = folder_.valid() && ::fstatat(folder_.get(), name_.c_str(), &atName, AT_SYMLINK_NOFOLLOW) == 0 &&
                      atName.st_dev == device_ && atName.st_ino == inode_;
    const bool removed = ours && ::unlinkat(folder_.get(), name_.c_str(), 0) == 0;
    fd_.Close();
    folder_.Close();
    return !removed && regular_;
}

}  // namespace platform
