// Test-only, loaded with LD_PRELOAD: every fsync and fdatasync takes a while longer, as on
// a busy disk, a USB stick or a network folder. MURUKUNO_TEST_FSYNC_DELAY_MS sets the delay
// (600 ms by default).
#include <dlfcn.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>

namespace {

using SyncCall = int (*)(int);

long DelayMilliseconds() {
    static const long delay = [] {
        const char* text = std::getenv("MURUKUNO_TEST_FSYNC_DELAY_MS");
        return text != nullptr ? std::strtol(text, nullptr, 10) : 600L;
    }();
    return delay;
}

void Delay() {
    const long delay = DelayMilliseconds();
    timespec rest{delay / 1000, (delay % 1000) * 1000000};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

}  // namespace

extern "C" int fsync(int fd) {
    static const auto real = reinterpret_cast<SyncCall>(dlsym(RTLD_NEXT, "fsync"));
    Delay();
    return real(fd);
}

extern "C" int fdatasync(int fd) {
    static const auto real = reinterpret_cast<SyncCall>(dlsym(RTLD_NEXT, "fdatasync"));
    Delay();
    return real(fd);
}
