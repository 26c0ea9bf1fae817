// The save's temporary file: its names, its creation, and the clean-up of what an
// interrupted save left. Nothing a person may have made is ever taken for a leftover.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
        static_cast<std::size_t>(info.st_size) <= saveSize) {
        ::unlinkat(folder, usualName.c_str(), 0);
    }
}

}  // namespace platform
