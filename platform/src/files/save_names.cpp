// The save's temporary file: its names, its creation, the saves left at those names, and
// the clean-up of what an interrupted save left. Nothing a person may have made is ever
// taken for a leftover or a left save.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

#include "files/save_names.h"

namespace platform {
namespace {

// Appends the text at `length` and ends it; false when it does not fit.
bool Append(std::span<char> out, std::size_t& length, std::string_view text) noexcept {
    if (length + text.size() >= out.size()) return false;
    std::memcpy(out.data() + length, text.data(), text.size());
    length += text.size();
    out[length] = '\0';
    return true;
}

bool AppendNumber(std::span<char> out, std::size_t& length, unsigned long value) noexcept {
    char digits[24];
    std::size_t count = 0;
    do {
        digits[sizeof digits - 1 - count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return Append(out, length, std::string_view(digits + sizeof digits - count, count));
}

// The digits of a number the save put into a name: one or more, and no leading zero.
std::size_t NumberLength(std::string_view text) noexcept {
    std::size_t length = 0;
    while (length < text.size() && text[length] >= '0' && text[length] <= '9') ++length;
    return (length > 1 && text[0] == '0') ? 0 : length;
}

// The usual name, or the usual name, "-" and a process number, and "-" and an attempt
// number after it: exactly the names CreateTemporaryFile makes.
bool IsTemporaryName(std::string_view name, std::string_view usualName) noexcept {
    if (name.substr(0, usualName.size()) != usualName) return false;
    std::string_view rest = name.substr(usualName.size());
    for (int number = 0; !rest.empty(); ++number) {
        if (number == 2 || rest[0] != '-') return false;
        const std::size_t digits = NumberLength(rest.substr(1));
        if (digits == 0) return false;
        rest.remove_prefix(1 + digits);
    }
    return true;
}

int CreateAfresh(int folder, const char* name) noexcept {
    return ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
}

}  // namespace

std::string UsualTemporaryName(const std::string& fileName) { return "." + fileName + ".murukuno-save"; }

int CreateTemporaryFile(int folder, const std::string& usualName, bool usualAllowed, std::span<char> taken) noexcept {
    std::size_t length = 0;
    if (!Append(taken, length, usualName)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    if (usualAllowed) {
        const int fd = CreateAfresh(folder, taken.data());
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    // A name of this process's own: no other save can be writing it, and a few tries get
    // past anything a process of the same number left.
    const auto process = static_cast<unsigned long>(::getpid());
    for (unsigned long attempt = 0; attempt < 100; ++attempt) {
        length = usualName.size();
        if (!Append(taken, length, "-") || !AppendNumber(taken, length, process) ||
            (attempt > 0 && (!Append(taken, length, "-") || !AppendNumber(taken, length, attempt)))) {
            errno = ENAMETOOLONG;
            return -1;
        }
        const int fd = CreateAfresh(folder, taken.data());
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

void RemoveLeftover(int folder, const std::string& usualName, std::size_t saveSize) noexcept {
    struct stat info {};
    if (::fstatat(folder, usualName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1 &&
        static_cast<std::size_t>(info.st_size) < saveSize) {
        ::unlinkat(folder, usualName.c_str(), 0);
    }
}

FolderListing::FolderListing(int folder) noexcept : folder_(folder) {
    // The folder stays open for the life of the save: each listing starts it from the top.
    if (::lseek(folder_, 0, SEEK_SET) != 0) folder_ = -1;
}

const char* FolderListing::Next() noexcept {
    if (folder_ < 0) return nullptr;
    if (at_ >= filled_) {
        filled_ = ::syscall(SYS_getdents64, folder_, buffer_, sizeof buffer_);
        at_ = 0;
        if (filled_ <= 0) {
            folder_ = -1;
            return nullptr;
        }
    }
    // The kernel's records are laid out as the C library's dirent64.
    unsigned short length = 0;
    std::memcpy(&length, buffer_ + at_ + offsetof(dirent64, d_reclen), sizeof length);
    const char* name = buffer_ + at_ + offsetof(dirent64, d_name);
    at_ += length;
    return name;
}

int OpenLeftSave(int folder, const char* name, const std::string& usualName, std::size_t saveSize,
                 struct stat& info) noexcept {
    if (!IsTemporaryName(name, usualName)) return -1;
    const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1 &&
        static_cast<std::size_t>(info.st_size) == saveSize) {
        return fd;
    }
    ::close(fd);
    return -1;
}

}  // namespace platform
