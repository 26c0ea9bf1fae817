#include "game/base/frame_meter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();

// Clock readings are the tick count's 32 bits seen as a signed number: at 2^31 ms (about
// 25 days of uptime) they turn negative, at 2^32 (about 50 days) they come back to 0. The
// time between two readings is the same wherever they lie.
TEST(MillisecondsBetween, CountsForwardAcrossTheSignFlipAndTheWrap) {
    struct Case {
        const char* where;
        std::int32_t earlier;
        std::int32_t later;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"fresh clock", 1000, 1020, 20},
        {"same reading", 5000, 5000, 0},
        {"just below 2^31", Max - 20, Max, 20},
        {"across 2^31", Max - 9, Min + 10, 20},
        {"across 2^31 by one", Max, Min, 1},
        {"just past 2^31", Min + 5, Min + 25, 20},
        {"across the wrap at 2^32", -10, 10, 20},
        {"across the wrap by one", -1, 0, 1},
        {"a long pause across 2^31", 0, Min, 1u << 31},
        {"a long pause across the wrap", Min, 0, 1u << 31},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MillisecondsBetween(c.earlier, c.later), c.expected)
            << c.where << ": " << c.earlier << " to " << c.later;
    }
}

}  // namespace
