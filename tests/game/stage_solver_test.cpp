// Every stage can be won with its prize: a search over key presses finds a route with the
// game's own rules, and the routes together make the input script of the end-to-end run.
#include "stage_solver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "stage_fixture.h"

namespace {

using stage_solver::Action;
using stage_solver::Route;

std::vector<Action> routes[6];

class StageSolver : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (std::int32_t n = 1; n <= 5; ++n) {
            stage_test::BeginGame(n);
            routes[n] = stage_solver::Solve(n).held;
        }
        stage_test::ReleaseAllKeys();
    }
};

TEST_F(StageSolver, EveryStageHasARouteThroughThePrizeToTheGoal) {
    for (std::int32_t n = 1; n <= 5; ++n) {
        SCOPED_TRACE("stage " + std::to_string(n));
        ASSERT_FALSE(routes[n].empty()) << "no route that takes the prize and reaches the goal";

        stage_test::BeginGame(n);
        ClearMessages();
        ASSERT_TRUE(stage_solver::Replay(n, routes[n]));
        EXPECT_EQ(playStatus, PlayCleared);
        EXPECT_EQ(prizeTaken, 1);
        EXPECT_EQ(lives, 3) << "the prize's life";
        EXPECT_EQ(missed, 0);
        EXPECT_NE(trophies[n - 1], 0);
        const std::vector<std::string> log = stage_test::LoggedTexts();
        const auto life = std::find(log.begin(), log.end(), "You gain a life.");
        const auto win = std::find(log.begin(), log.end(), "You win.");
        EXPECT_NE(life, log.end());
        EXPECT_NE(win, log.end());
        EXPECT_LT(life, win);
        std::printf("stage %d: %zu frames\n", n, routes[n].size());
    }
}

// The whole game as an input script: the title's "スタート" with the action key, every
// stage's route, and X on each cleared stage, the fifth leading into the ending. Header
// comments name the passes to capture and the pass at which the run stops.
constexpr std::int64_t StartPass = 30;
constexpr std::int64_t EndingPasses = 60;

std::string WholeGameScript() {
    std::string lines;
    std::string captures;
    std::int64_t pass = StartPass;
    lines += std::to_string(pass) + " Z\n";
    ++pass;
    for (std::int32_t n = 1; n <= 5; ++n) {
        const std::vector<Action>& route = routes[n];
        lines += "# stage " + std::to_string(n) + "\n";
        lines += stage_solver::ScriptLines(route, pass);
        captures += std::to_string(pass + static_cast<std::int64_t>(route.size()) / 2) + ",";
        pass += static_cast<std::int64_t>(route.size());
        lines += std::to_string(pass) + " X\n";
        ++pass;
    }
    lines += std::to_string(pass) + "\n";
    const std::int64_t exitPass = pass + EndingPasses;
    captures += std::to_string(exitPass - 1);
    return "# A new game through all five stages into the ending, each stage's prize taken.\n"
           "# Written by test_game (StageSolver.WholeGameScriptIsUpToDate); rerun it with\n"
           "# MURUKUNO_UPDATE_STAGE_SCRIPT=1 to rewrite this file after a change of the rules.\n"
           "# capture: " +
           captures + "\n# exit: " + std::to_string(exitPass) + "\n" + lines;
}

TEST_F(StageSolver, WholeGameScriptIsUpToDate) {
    for (std::int32_t n = 1; n <= 5; ++n) {
        ASSERT_FALSE(routes[n].empty()) << n;
    }
    const std::string path = MURUKUNO_TESTS_DIR "/e2e/stages_input.txt";
    const std::string script = WholeGameScript();
    if (std::getenv("MURUKUNO_UPDATE_STAGE_SCRIPT") != nullptr) {
        std::ofstream(path, std::ios::binary) << script;
    }
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file.is_open()) << path;
    std::stringstream committed;
    committed << file.rdbuf();
    EXPECT_EQ(committed.str(), script) << "the end-to-end script no longer matches the routes";
}

}  // namespace
