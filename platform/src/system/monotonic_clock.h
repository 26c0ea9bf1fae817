// The monotonic clock in whole milliseconds, for the waits that end at a deadline. Safe in a
// signal handler.
#pragma once

#include <time.h>

namespace platform {

inline long MonotonicMilliseconds() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

}  // namespace platform
