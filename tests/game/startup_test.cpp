#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "game/app/scene.h"
#include "game/app/startup.h"
#include "game/base/frame_meter.h"
#include "game/base/game_state.h"
#include "game/base/keys.h"
#include "game/base/pictures.h"
#include "game/base/sound.h"
#include "game/base/trophies.h"
#include "game/screens/title.h"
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

// InitGame in a folder of its own: a noise picture sheet, in which every pixel differs
// from its neighbours, shows where each cell was cut from; short silent WAV files stand
// in for the music, and the sheet again for the title picture (loaders go by content).
class GameInit : public InTempFolder {
protected:
    static constexpr int SheetWidth = 640;
    static constexpr int SheetHeight = 456;

    void SetUp() override {
        InTempFolder::SetUp();
        fs::create_directories("imagedat");
        fs::create_directories("dat");
        WriteNoiseSheet("imagedat/bmp.bmp");
        fs::copy_file("imagedat/bmp.bmp", "dat/ztitle.png");
        for (const char* track : musicFiles) {
            std::string path(track);
            std::replace(path.begin(), path.end(), '\\', '/');
            WriteSilentWav(path);
        }
        SetScreenMode(320, 240, 16, 60);
        ASSERT_EQ(InitializeSystem(), 0);
    }
    void TearDown() override {
        ShutDownSystem();
        for (auto& table : cellGraphs) {
            for (int& cell : table) cell = -1;
        }
        InTempFolder::TearDown();
    }

    static unsigned char Noise(int x, int y, int channel) {
        unsigned value = static_cast<unsigned>(x) * 2654435761U ^ static_cast<unsigned>(y) * 40503U;
        value ^= value >> 13;
        value *= 0x5bd1e995U;
        return static_cast<unsigned char>(value >> (8 * channel));
    }

    // A 24-bit bottom-up BMP.
    static void WriteNoiseSheet(const char* path) {
        const int rowBytes = SheetWidth * 3;
        const std::uint32_t imageBytes = static_cast<std::uint32_t>(rowBytes * SheetHeight);
        std::vector<unsigned char> file(54 + imageBytes, 0);
        const auto put32 = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                file[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
        };
        file[0] = 'B';
        file[1] = 'M';
        put32(2, static_cast<std::uint32_t>(file.size()));
        put32(10, 54);
        put32(14, 40);
        put32(18, SheetWidth);
        put32(22, SheetHeight);
        file[26] = 1;
        file[28] = 24;
        put32(34, imageBytes);
        for (int y = 0; y < SheetHeight; ++y) {
            const std::size_t row = 54 + static_cast<std::size_t>((SheetHeight - 1 - y) * rowBytes);
            for (int x = 0; x < SheetWidth; ++x) {
                for (int c = 0; c < 3; ++c) file[row + static_cast<std::size_t>(x * 3 + c)] = Noise(x, y, c);
            }
        }
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }

    // Mono 16-bit PCM, 16 samples of silence.
    static void WriteSilentWav(const std::string& path) {
        std::vector<unsigned char> file;
        const auto text = [&](const char* four) { file.insert(file.end(), four, four + 4); };
        const auto number = [&](std::uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) file.push_back(static_cast<unsigned char>(v >> (8 * i)));
        };
        const std::uint32_t dataBytes = 32;
        text("RIFF");
        number(36 + dataBytes, 4);
        text("WAVE");
        text("fmt ");
        number(16, 4);
        number(1, 2);          // PCM
        number(1, 2);          // mono
        number(22050, 4);      // samples a second
        number(22050 * 2, 4);  // bytes a second
        number(2, 2);          // bytes a frame
        number(16, 2);         // bits a sample
        text("data");
        number(dataBytes, 4);
        file.insert(file.end(), dataBytes, 0);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }

    // The cell shows exactly the sheet's rectangle at (x, y).
    static void ExpectCutFrom(int cell, int x, int y, int width, int height) {
        ASSERT_NE(cell, -1);
        ASSERT_EQ(platform::inspect::GraphicWidth(cell), width);
        ASSERT_EQ(platform::inspect::GraphicHeight(cell), height);
        int differing = 0;
        for (int dy = 0; dy < height; ++dy) {
            for (int dx = 0; dx < width; ++dx) {
                differing += platform::inspect::ReadPixel(cell, dx, dy) !=
                             platform::inspect::ReadPixel(sheetGraph, x + dx, y + dy);
            }
        }
        EXPECT_EQ(differing, 0) << "cell cut from (" << x << ", " << y << ")";
    }
};

TEST_F(GameInit, CutsTheSheetIntoItsNineTablesAndLoadsTheScore) {
    std::ofstream("score.dat", std::ios::binary).write("\0\0\0\0\0\0\0\0\1\0\0\0", 12);
    for (std::int32_t& flag : trophies) flag = 1;
    gameState = StateGallery;
    stateFrames = 9;

    ASSERT_EQ(InitGame(), 1);

    struct Cut {
        int table;
        int cell;
        int x;
        int y;
        int width;
        int height;
    };
    const Cut cuts[] = {
        {0, 0, 0, 0, 16, 16},      {0, 7, 112, 0, 16, 16},    {1, 0, 0, 392, 16, 16},     {1, 39, 624, 392, 16, 16},
        {2, 39, 624, 408, 16, 16}, {3, 23, 368, 32, 16, 16},  {4, 0, 320, 160, 320, 240}, {5, 11, 176, 48, 16, 16},
        {6, 0, 0, 192, 16, 16},    {6, 11, 176, 192, 16, 16}, {7, 5, 80, 424, 16, 16},    {8, 39, 624, 440, 16, 16},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(::testing::Message() << "table " << c.table << " cell " << c.cell);
        ExpectCutFrom(cellGraphs[c.table][c.cell], c.x, c.y, c.width, c.height);
    }
    // Cells past a record's count stay empty.
    for (const auto& [table, cell] : {std::pair{0, 8}, {3, 24}, {4, 1}, {5, 12}, {6, 12}, {1, 40}, {8, 63}}) {
        EXPECT_EQ(cellGraphs[table][cell], -1) << "table " << table << " cell " << cell;
    }
    EXPECT_NE(titleGraph, -1);
    EXPECT_EQ(gameState, StateTitle);
    EXPECT_EQ(stateFrames, 0);
    // The flags were cleared before the 12-byte file was laid over them.
    EXPECT_EQ(std::vector<std::int32_t>(trophies, trophies + TrophyCount),
              (std::vector<std::int32_t>{0, 0, 1, 0, 0, 0, 0}));
}

TEST(ScreenSettings, EachModeRecordsItsWindowAndScreen) {
    // Only mode 0 scales the window and mode 3 never asks for one: the kit's defaults
    // (full screen, scale 1) then stand.
    struct Case {
        int mode;
        bool windowed;
        double scale;
        int width;
        int height;
    };
    const Case cases[] = {
        {0, true, 2.0, 320, 240},
        {1, true, 1.0, 640, 480},
        {2, true, 1.0, 320, 240},
        {3, false, 1.0, 320, 240},
    };
    for (const Case& c : cases) {
        platform::inspect::ResetScreenSettings();
        screenMode = c.mode;
        ApplyScreenSettings();
        const platform::inspect::ScreenSettings recorded = platform::inspect::RecordedScreenSettings();
        EXPECT_EQ(recorded.windowed, c.windowed) << "mode " << c.mode;
        EXPECT_EQ(recorded.scale, c.scale) << "mode " << c.mode;
        EXPECT_EQ(recorded.width, c.width) << "mode " << c.mode;
        EXPECT_EQ(recorded.height, c.height) << "mode " << c.mode;
    }
    platform::inspect::ResetScreenSettings();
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
        ::unsetenv("MURUKUNO_CLOCK_START");
    }
};

// A machine that has been up for weeks: the tick count starts anywhere in its 32-bit
// range, and the run crosses 2^31 or the wrap at 2^32.
TEST_F(MainLoop, PacingAndMeterHoldAtAnyClockReading) {
    const std::int64_t starts[] = {
        (std::int64_t{1} << 31) - 1000,  // crosses 2^31 during the run
        (std::int64_t{1} << 31) + 1000,  // past 2^31 at the first frame
        (std::int64_t{1} << 32) - 1000,  // wraps to 0 during the run
    };
    for (const std::int64_t start : starts) {
        ::setenv("MURUKUNO_CLOCK_START", std::to_string(start).c_str(), 1);
        StartKit(200);
        ASSERT_EQ(GetMilliseconds(0), static_cast<int>(static_cast<std::uint32_t>(start))) << start;
        RunMainLoop();
        EXPECT_EQ(frameCount, 200) << start;
        const auto elapsed = static_cast<std::uint32_t>(GetMilliseconds(0)) - static_cast<std::uint32_t>(start);
        EXPECT_EQ(elapsed, 199u * 20u) << "first frame undelayed, then 20 ms each; start " << start;
        EXPECT_EQ(GetFrameMsAverage(), 20) << start;
        EXPECT_DOUBLE_EQ(GetFps(), 50.0) << start;
        for (const std::int32_t sample : frameMsSamples) EXPECT_EQ(sample, 20) << start;
        TearDown();
    }
}

// The frames just after the clock crosses 2^31 or wraps at 2^32 are measured as 20 ms
// like any other, before a later sample could overwrite them: at pass 60 every slot but
// the undelayed first frame's holds a frame of this run.
TEST_F(MainLoop, TheMeterMeasuresTheFramesThatCrossTheClocksSignAndWrap) {
    const std::int64_t crossings[] = {std::int64_t{1} << 31, std::int64_t{1} << 32};
    for (const std::int64_t crossing : crossings) {
        const std::int64_t start = crossing - 1000;  // crossed between passes 50 and 51
        ::setenv("MURUKUNO_CLOCK_START", std::to_string(start).c_str(), 1);
        StartKit(60);
        RunMainLoop();
        ASSERT_EQ(frameCount, 60) << start;
        for (int slot = 0; slot < 60; ++slot) {
            EXPECT_EQ(frameMsSamples[slot], slot == 1 ? 0 : 20) << "slot " << slot << ", start " << start;
        }
        TearDown();
    }
}

// About 497 days of frames: the count goes on past 2^31 and the meter keeps its slots.
TEST_F(MainLoop, TheFrameCountAndMeterGoOnPast2To31Frames) {
    StartKit(180);
    frameCount = (std::int64_t{1} << 31) - 61;  // the run counts across 2^31
    RunMainLoop();
    EXPECT_EQ(frameCount, (std::int64_t{1} << 31) - 61 + 180);
    EXPECT_EQ(GetFrameMsAverage(), 20);
    EXPECT_DOUBLE_EQ(GetFps(), 50.0);
}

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
    EXPECT_EQ(keys[KeyAction].down, 0);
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
