// Test-only, loaded with LD_PRELOAD: the monotonic clocks read as on a machine that has
// been up for about 37 days when the program starts, past 2^31 ms and short of the 32-bit
// wrap, where a first frame timed from 0 would wait for weeks. Wall-clock time is
// untouched.
#include <dlfcn.h>
#include <time.h>

#include <cstdint>

namespace {

using ClockGetTime = int (*)(clockid_t, timespec*);

ClockGetTime RealClockGetTime() {
    static const auto real = reinterpret_cast<ClockGetTime>(dlsym(RTLD_NEXT, "clock_gettime"));
    return real;
}

bool IsMonotonic(clockid_t clock) {
    return clock == CLOCK_MONOTONIC || clock == CLOCK_MONOTONIC_RAW || clock == CLOCK_MONOTONIC_COARSE ||
           clock == CLOCK_BOOTTIME;
}

constexpr std::int64_t UptimeAtStartSeconds = ((std::int64_t{1} << 31) + (std::int64_t{1} << 30)) / 1000;

// Seconds added so that the clocks read UptimeAtStartSeconds when the program starts,
// whatever this machine's own uptime is.
std::int64_t Shift() {
    static const std::int64_t shift = [] {
        timespec now{};
        RealClockGetTime()(CLOCK_MONOTONIC, &now);
        return UptimeAtStartSeconds - static_cast<std::int64_t>(now.tv_sec);
    }();
    return shift;
}

}  // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* time) {
    const int result = RealClockGetTime()(clock, time);
    if (result == 0 && IsMonotonic(clock)) {
        time->tv_sec += static_cast<time_t>(Shift());
    }
    return result;
}
