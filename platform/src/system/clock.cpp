#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "backend/headless_config.h"
#include "platform/inspect.h"
#include "platform/kit.h"
#include "system/system.h"

namespace {

// The real clock counts from the start of the process, not from boot: a machine that has
// been up for weeks must not hand the game a tick count near the 32-bit wrap at its
// first frame. Read during static initialisation, before the game's first reading.
const std::chrono::steady_clock::time_point processStart = std::chrono::steady_clock::now();

// The headless clock starts as if the process had been running a while (so a caller that
// takes 0 for "long ago" is exercised), unless MURUKUNO_CLOCK_START chooses the reading.
constexpr std::int64_t VirtualClockStart = 1'000'000;

// Headless runs never wait: Sleep moves this clock instead, so a run is repeatable and
// takes no wall time for its pacing.
std::atomic<std::int64_t> virtualMilliseconds{VirtualClockStart};

}  // namespace

int GetMilliseconds(int /*reserved*/) {
    std::int64_t elapsed = 0;
    if (platform::inspect::IsHeadless()) {
        elapsed = virtualMilliseconds.load();
    } else {
        elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - processStart)
                      .count();
    }
    // Wraps around like the Windows tick count; callers only take differences.
    return static_cast<int>(static_cast<std::uint32_t>(elapsed));
}

void Sleep(int milliseconds) {
    if (milliseconds <= 0) {
        // Sleep(0) gives up the time slice: pollers of the file reader's thread rely on it.
        std::this_thread::yield();
        return;
    }
    if (platform::inspect::IsHeadless()) {
        virtualMilliseconds += milliseconds;
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::int64_t GetCalendarTime() {
    if (platform::inspect::IsHeadless()) {
        if (const char* pinned = std::getenv("MURUKUNO_TIME")) {
            if (const std::optional<std::int64_t> seconds = platform::ParseCount(pinned)) {
                return *seconds;
            }
        }
    }
    return static_cast<std::int64_t>(std::time(nullptr));
}

namespace platform {

void SetVirtualClock(std::int64_t milliseconds) { virtualMilliseconds = milliseconds; }

}  // namespace platform

namespace platform::inspect {

void AdvanceClock(int milliseconds) {
    if (milliseconds > 0) {
        virtualMilliseconds += milliseconds;
    }
}

}  // namespace platform::inspect
