#include "audio/address_space.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

namespace platform::audio {

std::optional<std::uint64_t> AddressSpaceLeft() noexcept {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    // The first field is the whole mapped size, in pages. Unknown, none is taken to be left.
    std::uint64_t pages = 0;
    try {
        std::ifstream statm("/proc/self/statm");
        if (!(statm >> pages)) {
            return 0;
        }
    } catch (const std::exception&) {
        return 0;
    }
    const std::uint64_t used = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    return used < limit.rlim_cur ? limit.rlim_cur - used : 0;
}

}  // namespace platform::audio
