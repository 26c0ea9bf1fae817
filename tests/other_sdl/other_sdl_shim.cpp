// Test-only, loaded with LD_PRELOAD: SDL reports a version other than the one the program
// was built against, as when another SDL is installed in place of the one it was built for.
#include <cstdint>

namespace {

struct Version {
    std::uint8_t major;
    std::uint8_t minor;
    std::uint8_t patch;
};

}  // namespace

extern "C" void SDL_GetVersion(Version* version);

extern "C" void SDL_GetVersion(Version* version) { *version = Version{2, 28, 1}; }
