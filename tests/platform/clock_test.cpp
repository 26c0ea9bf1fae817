/*
 * Checks both clock modes. When headless, the millisecond clock moves only through Sleep and the
 * inspect hook's AdvanceClock, and zero or negative amounts leave it where it is. When windowed,
 * Sleep really waits, and the hook does not touch the real clock. Calendar time is pinned to a
 * variable's value only when the game runs headless and the value is a whole number.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "platform/env_scope.h"
#include "platform/inspect.h"
#include "platform/kit.h"

namespace {

TEST(HeadlessClock, OnlySleepAndAdvanceMoveIt) {
    EnvScope headless("MURUKUNO_HEADLESS", "1");
    const int start = GetMilliseconds(0);
    EXPECT_EQ(GetMilliseconds(0), start);
    Sleep(20);
    EXPECT_EQ(GetMilliseconds(0), start + 20);
    Sleep(0);
    Sleep(-5);
    EXPECT_EQ(GetMilliseconds(0), start + 20);
    platform::inspect::AdvanceClock(7);
    // The negative advance changes nothing, so only Sleep's 20 and the 7 count: 20 + 7 = 27.
    platform::inspect::AdvanceClock(-3);
    EXPECT_EQ(GetMilliseconds(0), start + 27);
}

TEST(RealClock, SleepWaitsAtLeastAsLongAsAsked) {
    EnvScope windowed("MURUKUNO_HEADLESS", std::nullopt);
    const int start = GetMilliseconds(0);
    Sleep(15);
    const int elapsed = GetMilliseconds(0) - start;
    EXPECT_GE(elapsed, 15);
    // The virtual clock stays where it was: it is not the real one.
    platform::inspect::AdvanceClock(1000000);
    EXPECT_LT(GetMilliseconds(0) - start, 1000000);
}

TEST(CalendarTime, PinnedOnlyByAValidNumberWhenHeadless) {
    EnvScope headless("MURUKUNO_HEADLESS", "1");
    {
        EnvScope pinned("MURUKUNO_TIME", "1234567890");
        EXPECT_EQ(GetCalendarTime(), 1234567890);
    }
    struct Case {
        const char* headless;
        std::optional<std::string> time;
    };
    // An unset value, one with trailing letters, an empty one, or headless turned off all fall
    // back to the system time, checked by taking the system time before and after the call.
    const Case unpinned[] = {{"1", std::nullopt}, {"1", "12x"}, {"1", ""}, {"0", "1234567890"}};
    for (const Case& c : unpinned) {
        EnvScope mode("MURUKUNO_HEADLESS", c.headless);
        EnvScope pinned("MURUKUNO_TIME", c.time);
        const std::int64_t before = std::time(nullptr);
        const std::int64_t now = GetCalendarTime();
        EXPECT_GE(now, before) << c.time.value_or("(unset)");
        EXPECT_LE(now, static_cast<std::int64_t>(std::time(nullptr)));
    }
}

}  // namespace
