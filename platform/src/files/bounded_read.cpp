// The bounded reader of the game's own small files: only regular files, never past a
// bound, and never blocking on a pipe or a device.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/bounded_read.h"
#include "platform/safe_write.h"
#include "platform/win_path.h"
#include "system/signal_safe_text.h"

namespace platform {

SmallFileRead ReadRegularFileAt(int folder, const char* name, void* buffer, std::size_t capacity, std::size_t& got,
                                const char*& why) noexcept {
    got = 0;
    // Non-blocking, so that a named pipe is refused by the type check rather than waited on.
    const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return SmallFileRead::Missing;
        why = ErrorDescription(errno);
        return SmallFileRead::Unreadable;
    }
    SmallFileRead result = SmallFileRead::Read;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        why = "not a regular file";
        result = SmallFileRead::Unreadable;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (result == SmallFileRead::Read && got < capacity) {
        const ssize_t n = ::read(fd, bytes + got, capacity - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = ErrorDescription(errno);
            result = SmallFileRead::Unreadable;
        }
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return result;
}

std::FILE* OpenBoundedCopy(const std::string& hostPath, std::size_t limit) {
    // As much room as the file's size asks (a settings file is a few bytes), one byte
    // more to see that it grew: the limit is no size to take from a tight memory.
    struct stat info {};
    if (::stat(hostPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return nullptr;
    const std::size_t room = std::min(static_cast<std::size_t>(info.st_size), limit);
    std::vector<unsigned char> bytes(room + 1);
    std::size_t got = 0;
    const char* why = nullptr;
    if (ReadRegularFileAt(AT_FDCWD, hostPath.c_str(), bytes.data(), bytes.size(), got, why) != SmallFileRead::Read ||
        got > room) {
        return nullptr;  // too long, or it grew while read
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
    const char* reason = "";
    const SmallFileRead result = platform::ReadRegularFileAt(AT_FDCWD, host.c_str(), buffer, capacity, got, reason);
    if (result == SmallFileRead::Unreadable) why = reason;
    return result;
}
