// Every throw the game allows: each thrower position the steps can reach and each power
// the gauge can show, flown by the game's own update.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "game/base/keys.h"
#include "mini_game_fixture.h"
#include "minigame/mini_game.h"

namespace minigame_test {
namespace {

// One throw's outcome: the frames flown after the throw frame, the ring's x on the throw frame,
// where it stopped, and what the total gained.
struct Landing {
    int flightFrames;
    double startX;
    double x;
    double y;
    int points;
};

class ThrowPhysicsTest : public MiniGameTest {
protected:
    // Walks the thrower from its starting place to x with the arrow keys, charges the
    // gauge to pow and lets go; returns where and when the ring came down.
    Landing Throw(CMG_Vek_game& game, int x, int pow) {
        // Each throw restarts play on the same game, and the walk below counts its steps from the
        // start position 228.
        game.StartPlay();
        HoldKeys({});
        const int record = x < 228 ? KeyLeft : KeyRight;
        // The thrower moves 2 pixels per frame, so x = 208 takes 10 Left frames, and 228 takes
        // none.
        for (int steps = std::abs(x - 228) / 2; steps > 0; --steps) {
            HoldKeys({record});
            game.Update();
        }
        HoldKeys({});
        game.Update();
        EXPECT_EQ(game.player.x, x);

        // Setting charging and the power directly skips the press and the random gauge, so that
        // every power from 1 to 100 can be thrown exactly. With no key held, the next update
        // releases.
        game.player.state = ThrowerCharging;
        game.pow = pow;
        const double startX = game.thrown.x;
        const int totalBefore = game.total;
        game.Update();  // the key is up: the ring leaves
        EXPECT_EQ(game.player.state, ThrowerFlight);

        Landing landing{0, startX, 0.0, 0.0, 0};
        // The 1000-frame cap ends a throw that never lands instead of looping forever.
        while (game.player.state == ThrowerFlight && landing.flightFrames < 1000) {
            game.Update();
            ++landing.flightFrames;
        }
        landing.x = game.thrown.x;
        landing.y = game.thrown.y;
        landing.points = game.total - totalBefore;
        return landing;
    }
};

TEST_F(ThrowPhysicsTest, EveryPositionAndPowerLandsWhereTheArcSays) {
    CMG_Vek_game game;
    HoldKeys({KeyAction});
    game.Update();
    ASSERT_EQ(game.phase, MiniGamePlay);

    std::map<std::pair<int, int>, Landing> landings;
    // The sweep covers 21 positions and 100 powers, 2100 throws in all, each replayed by the same
    // game.
    for (int x = 208; x <= 248; x += 2) {
        for (int pow = 1; pow <= 100; ++pow) {
            landings[{x, pow}] = Throw(game, x, pow);
        }
    }

    std::set<int> powersThatHit;
    std::set<int> hitsAtPow100;
    std::set<int> hitsFrom228;
    for (const auto& [key, landing] : landings) {
        const auto [x, pow] = key;
        SCOPED_TRACE(::testing::Message() << "x " << x << " pow " << pow);
        EXPECT_EQ(landing.startX, x + 18);
        EXPECT_EQ(landing.y, 170.0);
        EXPECT_EQ(landing.x, std::trunc(landing.x)) << "the ring leaves whole-pixel tracks";
        // Powers up to 18 share the slowest speed, so every such throw flies the same 16 frames
        // and 48 pixels.
        if (pow <= 18) {
            EXPECT_EQ(landing.flightFrames, 16);
            EXPECT_EQ(landing.x, landing.startX - 48);
        }
        if (pow == 100) {
            EXPECT_EQ(landing.flightFrames, 81);
            EXPECT_EQ(landing.x, landing.startX - 243);
        }
        // Points are scored only when the ring lands with x between 9 and 55, and they equal the
        // throw's power.
        const bool aroundPeg = landing.x >= 9 && landing.x <= 55;
        EXPECT_EQ(landing.points, aroundPeg ? pow : 0);
        if (landing.points > 0) {
            powersThatHit.insert(pow);
            if (pow == 69 || pow == 70) {
                EXPECT_EQ(x, 208) << "the weakest hits only reach from the left end";
            }
            if (pow == 100) {
                hitsAtPow100.insert(x);
            }
            if (x == 228) {
                hitsFrom228.insert(pow);
            }
        }
    }
    ASSERT_FALSE(powersThatHit.empty());
    EXPECT_EQ(*powersThatHit.begin(), 69);

    std::set<int> expected100;
    // A full throw lands 243 pixels left of its start. From 234 the ring starts at 252 and lands
    // at 9, the edge of the window, while from 232 it lands at 7 and misses.
    for (int x = 234; x <= 248; x += 2) {
        expected100.insert(x);
    }
    EXPECT_EQ(hitsAtPow100, expected100);

    std::set<int> expected228;
    for (int pow = 78; pow <= 97; ++pow) {
        expected228.insert(pow);
    }
    EXPECT_EQ(hitsFrom228, expected228);
}

}  // namespace
}  // namespace minigame_test
