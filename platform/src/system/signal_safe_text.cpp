// Reporting without memory: what the process's end and a save that runs in a signal handler
// may say.
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "system/signal_safe_text.h"

namespace platform {

const char* ErrorDescription(int error) noexcept {
    // strerror may build its text in memory; the fixed descriptions need none.
    const char* text = ::strerrordesc_np(error);
    return text != nullptr ? text : "Unknown error";
}

void WriteToStderr(std::initializer_list<std::string_view> pieces) noexcept {
    std::array<iovec, 8> parts{};
    std::size_t count = 0;
    for (const std::string_view piece : pieces) {
        if (count == parts.size()) break;
        parts[count++] = iovec{const_cast<char*>(piece.data()), piece.size()};
    }
    // A short write (a full pipe, a signal) goes on from where it stopped.
    std::size_t first = 0;
    while (first < count) {
        const ssize_t written = ::writev(STDERR_FILENO, parts.data() + first, static_cast<int>(count - first));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        auto left = static_cast<std::size_t>(written);
        while (first < count && left >= parts[first].iov_len) left -= parts[first++].iov_len;
        if (first < count) {
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
            parts[first].iov_len -= left;
        }
    }
}

}  // namespace platform
