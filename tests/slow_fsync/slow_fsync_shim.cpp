// Test-only, loaded with LD_PRELOAD: every fsync and fdatasync takes a while longer, as on
// a busy disk, a USB stick or a network folder, or stalls for good, or crashes.
// - MURUKUNO_TEST_FSYNC_DELAY_MS sets the delay (600 ms by default); a delay far beyond
//   any bound of the program is a disk that stalls;
// - MURUKUNO_TEST_FSYNC_MARK names a file that each sync creates or empties as it begins:
//   its modification time tells when the disk was first met;
// - MURUKUNO_TEST_FSYNC_CRASH=1 makes each sync fault (SIGSEGV on a page that may not be
//   touched) instead: a crash in the middle of a save.
// A sync may be met inside a signal handler: past the settings, read before main, it makes
// only system calls.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

using SyncCall = int (*)(int);

struct Settings {
    SyncCall realFsync = nullptr;
    SyncCall realFdatasync = nullptr;
    long delayMilliseconds = 600;
    const char* mark = nullptr;
    volatile char* forbidden = nullptr;  // set when each sync crashes
};

const Settings settings = [] {
    Settings read;
    read.realFsync = reinterpret_cast<SyncCall>(dlsym(RTLD_NEXT, "fsync"));
    read.realFdatasync = reinterpret_cast<SyncCall>(dlsym(RTLD_NEXT, "fdatasync"));
    if (const char* text = std::getenv("MURUKUNO_TEST_FSYNC_DELAY_MS"))
        read.delayMilliseconds = std::strtol(text, nullptr, 10);
    read.mark = std::getenv("MURUKUNO_TEST_FSYNC_MARK");
    if (const char* text = std::getenv("MURUKUNO_TEST_FSYNC_CRASH"); text != nullptr && std::strcmp(text, "1") == 0) {
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page != MAP_FAILED) read.forbidden = static_cast<volatile char*>(page);
    }
    return read;
}();

void BeforeSync() {
    if (settings.mark != nullptr) {
        const int fd = ::open(settings.mark, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
    }
    if (settings.forbidden != nullptr) *settings.forbidden = 1;
    const long delay = settings.delayMilliseconds;
    timespec rest{delay / 1000, (delay % 1000) * 1000000};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

}  // namespace

extern "C" int fsync(int fd) {
    BeforeSync();
    return settings.realFsync(fd);
}

extern "C" int fdatasync(int fd) {
    BeforeSync();
    return settings.realFdatasync(fd);
}
