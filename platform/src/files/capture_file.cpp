#include "files/capture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system/signal_safe_text.h"

namespace platform {

namespace {

// Every open for writing is non-blocking: a pipe without a reader, or one that took the
// name since it was looked at, makes the open fail at once instead of waiting for good.
constexpr int OpenToWrite = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

constexpr const char* NotRegular = "not a regular file";

// What is already at the name is opened for writing only when it is a regular file, or a
// link that leads nowhere yet (it is created through the link). A pipe, a device, a socket
// or a folder is refused without being opened for writing at all: the open alone would
// wait for a pipe's reader, end a reader's wait with an end of file, or set a device going.
int OpenExisting(int folder, const char* name, const char*& why) {
    const Descriptor look(::openat(folder, name, O_PATH | O_CLOEXEC));
    struct stat found {};
    if (look.valid() && (::fstat(look.get(), &found) != 0 || !S_ISREG(found.st_mode))) {
        why = NotRegular;
        return -1;
    }
    if (!look.valid() && errno != ENOENT) {
        why = ErrorDescription(errno);
        return -1;
    }
    const int fd = ::openat(folder, name, OpenToWrite | O_CREAT, 0666);
    if (fd < 0) why = ErrorDescription(errno);
    return fd;
}

}  // namespace

std::optional<CaptureFile> CaptureFile::Open(const std::filesystem::path& path, const char*& why) {
    why = nullptr;
    CaptureFile file;
    const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    file.folder_.Reset(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    file.name_ = path.filename().string();
    if (!file.folder_.valid() || file.name_.empty()) {
        why = file.folder_.valid() ? "no file name" : ErrorDescription(errno);
        return std::nullopt;
    }
    file.fd_.Reset(::openat(file.folder_.get(), file.name_.c_str(), OpenToWrite | O_CREAT | O_EXCL, 0666));
    if (!file.fd_.valid() && errno != EEXIST) {
        why = ErrorDescription(errno);
        return std::nullopt;
    }
    if (!file.fd_.valid()) {
        // Something is at the name already (a link that leads nowhere yet, too): written
        // through as asked, but never ours to remove.
        file.fd_.Reset(OpenExisting(file.folder_.get(), file.name_.c_str(), why));
        file.folder_.Close();
        if (!file.fd_.valid()) return std::nullopt;
    }
    // Checked again on what was opened: the name may have changed since it was looked at.
    struct stat opened {};
    if (::fstat(file.fd_.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
        why = NotRegular;
        return std::nullopt;
    }
    const int flags = ::fcntl(file.fd_.get(), F_GETFL);
    if (::ftruncate(file.fd_.get(), 0) != 0 || flags < 0 ||
        ::fcntl(file.fd_.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        why = ErrorDescription(errno);
        return std::nullopt;
    }
    file.device_ = opened.st_dev;
    file.inode_ = opened.st_ino;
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
    return !removed;
}

}  // namespace platform
