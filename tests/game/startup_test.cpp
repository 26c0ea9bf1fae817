#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/keys.h"
#include "game/scene.h"
#include "game/startup.h"
#include "platform/inspect.h"
#include "platform/kit.h"

namespace {

namespace fs = std::filesystem;

// A fresh current folder, since the configuration file is read relative to it.
class InTempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        folder_ = fs::temp_directory_path() / ("murukuno-startup-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "cnf");
        fs::current_path(folder_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }
    fs::path previous_;
    fs::path folder_;
};

using ScreenConfig = InTempFolder;

TEST_F(ScreenConfig, TheLastValidLineWins) {
    struct Case {
        const char* text;
        int mode;
    };
    const std::vector<Case> cases = {
        {"S:3\nS:1\n", 1},
        {"S:2", 2},  // no line end on the last line
        {"S:4\ns:1\n S:1\n#S:1\nS1\nS;2\n", 0},
        {"S:3\nS:9\nS:\n", 3},  // an invalid third character leaves the mode
        {"# screen\r\nS:1\r\n", 1},
        {"", 0},
    };
    for (const Case& c : cases) {
        std::ofstream("cnf/0screen.txt", std::ios::binary) << c.text;
        screenMode = 7;
        ReadScreenConfig();
        EXPECT_EQ(screenMode, c.mode) << c.text;
    }
    fs::remove("cnf/0screen.txt");
    screenMode = 7;
    ReadScreenConfig();
    EXPECT_EQ(screenMode, 0) << "a missing file means mode 0";
}

// The main loop on the headless kit's virtual clock. The title state runs each frame; no
// data files are needed for it to update and draw.
class MainLoop : public ::testing::Test {
protected:
    void StartKit(int exitPass) {
        ::setenv("MURUKUNO_EXIT_FRAME", std::to_string(exitPass).c_str(), 1);
        SetScreenMode(320, 240, 16, 60);
        ASSERT_EQ(InitializeSystem(), 0);
        screenMode = 0;
        quitRequested = 0;
        frameCount = 0;
        frameMsAverage = 0;
        fps = 0.0;
        for (auto& sample : frameMsSamples) sample = 0;
        gameState = StateTitle;
        menuCursor = 0;
        for (CKeyState& key : keys) key = CKeyState{};
    }
    void TearDown() override {
        for (int code = 0; code < 256; ++code) platform::inspect::SetKeyDown(code, false);
        ShutDownSystem();
        ::unsetenv("MURUKUNO_EXIT_FRAME");
    }
};

TEST_F(MainLoop, FramesArePacedTo20MillisecondsAfterAnUndelayedFirstOne) {
    StartKit(10);
    const int start = GetMilliseconds(0);
    RunMainLoop();
    EXPECT_EQ(frameCount, 10);
    // Ten frames presented: the first without a wait, each later one 20 ms after the last.
    EXPECT_EQ(GetMilliseconds(0) - start, 9 * 20);
}

TEST_F(MainLoop, TheMeterFirstShowsAtFrame59) {
    StartKit(59);
    RunMainLoop();
    // Slot 0 is first written at frame 60, and the undelayed first frame measured 0 ms, so
    // frame 59 averages 58 frames of 20 ms over 60 slots.
    EXPECT_EQ(GetFrameMsAverage(), 1160 / 60);
    EXPECT_DOUBLE_EQ(GetFps(), 1000.0 / (1160 / 60));
}

TEST_F(MainLoop, TheMeterSettlesAt50) {
    StartKit(200);
    RunMainLoop();
    EXPECT_EQ(frameCount, 200);
    EXPECT_EQ(GetFrameMsAverage(), 20);
    EXPECT_DOUBLE_EQ(GetFps(), 50.0);
}

TEST_F(MainLoop, TheMeterIsZeroUntilFrame59) {
    StartKit(58);
    RunMainLoop();
    EXPECT_EQ(frameCount, 58);
    EXPECT_EQ(GetFrameMsAverage(), 0);
    EXPECT_DOUBLE_EQ(GetFps(), 0.0);
}

TEST_F(MainLoop, EscapeEndsThePassBeforeTheKeysAreSampled) {
    StartKit(100);
    platform::inspect::SetKeyDown(1, true);   // Escape
    platform::inspect::SetKeyDown(44, true);  // Z: would be sampled into record 4
    RunMainLoop();
    EXPECT_EQ(frameCount, 0);
    EXPECT_EQ(keys[kKeyAction].down, 0);
}

TEST_F(MainLoop, TheQuitFrameIsDrawnButNotPresentedOrCounted) {
    StartKit(100);
    menuCursor = 2;                           // "終了"
    platform::inspect::SetKeyDown(44, true);  // the action key
    const int start = GetMilliseconds(0);
    RunMainLoop();
    EXPECT_EQ(quitRequested, 1);
    EXPECT_EQ(frameCount, 0);
    EXPECT_EQ(GetMilliseconds(0), start) << "no pacing wait for the quit frame";
}

}  // namespace
