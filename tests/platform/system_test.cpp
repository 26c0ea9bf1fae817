/*
 * Tests the kit's system layer in headless mode: repeated start and shutdown, the screen mode
 * locked while running, SIGPIPE handling, the exit frame, PNG captures of listed passes, start
 * settings rejected with one error line, the windowed start without a display, input table bounds,
 * the log file switch and the out-of-memory ending. Most tests build a HeadlessEnvironment first,
 * then start the kit through KitRun and check started(). The fixture sets 320×240 before each
 * test, so tests that set no mode of their own expect that size.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <exception>
#include <fstream>
#include <new>
#include <stdexcept>

#include "platform/headless_kit.h"
#include "platform/inspect.h"
#include "platform/kit.h"
#include "platform/scratch_dir.h"
#include "system/system.h"

namespace {

using ::testing::HasSubstr;

// Width and height from a PNG's header chunk.
std::pair<int, int> PngSize(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Zero-filled so that a missing or short file gives {0, 0}, which makes the size comparison
    // fail plainly.
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    const auto bigEndian = [&](int at) {
        // Joins four bytes with the most significant first: bytes 00 00 01 40 give 320.
        return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3];
    };
    // The IHDR chunk's width sits at byte 16 and its height at byte 20, after the 8-byte
    // signature, the chunk length and the chunk type.
    return {bigEndian(16), bigEndian(20)};
}

class KitSystem : public ::testing::Test {
protected:
    // Runs before each test, so each starts at 320×240 whatever an earlier test set.
    KitSystem() { SetScreenMode(320, 240, 16, 60); }
};

TEST_F(KitSystem, StartsAndEndsHeadlessAgainAndAgain) {
    HeadlessEnvironment environment;
    EXPECT_TRUE(platform::inspect::IsHeadless());
    // Two runs show that shutdown leaves a state from which the kit can start again.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(InitializeSystem(), 0) << "run " << run;
        EXPECT_EQ(platform::inspect::GraphicWidth(BackScreen), 320);
        EXPECT_EQ(platform::inspect::GraphicHeight(BackScreen), 240);
        EXPECT_EQ(SetScreenMode(640, 480, 16, 60), -1);  // the screen is fixed while running
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(InitializeSystem(), -1);
        EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("already running"));
        EXPECT_EQ(ProcessMessage(), 0);
        EXPECT_EQ(PresentScreen(), 0);
        EXPECT_EQ(ShutDownSystem(), 0);
    }
    // With the kit down, shutdown and present report -1, and a nonzero ProcessMessage tells the
    // caller to stop.
    EXPECT_EQ(ShutDownSystem(), -1);
    EXPECT_NE(ProcessMessage(), 0);
    EXPECT_EQ(PresentScreen(), -1);
}

// A write to a connection whose other end is gone (a display's, a closed pipe) fails
// while the kit runs instead of ending the process; the signal's own action is back after.
TEST_F(KitSystem, WritesToAClosedConnectionFailWhileTheKitRuns) {
    HeadlessEnvironment environment;
    // std::signal returns the previous action, so this both requires and installs the default
    // action before the kit starts.
    ASSERT_EQ(std::signal(SIGPIPE, SIG_DFL), SIG_DFL);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    ASSERT_EQ(InitializeSystem(), 0);
    const ssize_t written = ::write(ends[1], "x", 1);
    // errno is saved at once, because ShutDownSystem may change it.
    const int error = errno;
    EXPECT_EQ(ShutDownSystem(), 0);
    ::close(ends[1]);
    EXPECT_EQ(written, -1);
    EXPECT_EQ(error, EPIPE);
    // Still the default after shutdown, so the kit put back the action it found.
    EXPECT_EQ(std::signal(SIGPIPE, SIG_DFL), SIG_DFL);
}

TEST_F(KitSystem, ScreenModeDecidesTheBackScreen) {
    HeadlessEnvironment environment;
    ASSERT_EQ(SetScreenMode(640, 480, 16, 60), 0);
    {
        KitRun kit;
        ASSERT_TRUE(kit.started());
        EXPECT_EQ(platform::inspect::GraphicWidth(BackScreen), 640);
        EXPECT_EQ(platform::inspect::GraphicHeight(BackScreen), 480);
    }
    // Once stopped, the mode can change again, but a zero size, a depth of 8 and a scale of zero
    // or below are refused.
    EXPECT_EQ(SetScreenMode(0, 240, 16, 60), -1);
    EXPECT_EQ(SetScreenMode(320, 240, 8, 60), -1);
    EXPECT_EQ(SetWindowScale(0.0), -1);
    EXPECT_EQ(SetWindowScale(-2.0), -1);
    EXPECT_EQ(SetWindowScale(2.0), 0);
}

TEST_F(KitSystem, ExitFrameClosesTheWindowForGood) {
    // The fourth argument sets the exit frame to 3: three passes return 0, then every later pass
    // returns nonzero.
    HeadlessEnvironment environment(std::nullopt, std::nullopt, std::nullopt, "3");
    KitRun kit;
    ASSERT_TRUE(kit.started());
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(ProcessMessage(), 0) << "pass " << pass;
    }
    EXPECT_NE(ProcessMessage(), 0);
    EXPECT_NE(ProcessMessage(), 0);
}

TEST_F(KitSystem, CapturesTheListedPassesAtScreenSize) {
    ScratchDir scratch;
    const std::filesystem::path captures = scratch.path() / "new" / "captures";
    // The capture folder's parent does not exist yet, so starting must create the whole path; only
    // passes 0 and 2 are listed.
    HeadlessEnvironment environment(std::nullopt, captures.string(), "0,2");
    KitRun kit;
    ASSERT_TRUE(kit.started());
    PresentScreen();  // before the first pass: not a pass of the loop
    for (int pass = 0; pass < 4; ++pass) {
        ASSERT_EQ(ProcessMessage(), 0);
        PresentScreen();
    }
    // Files are named by pass number in six digits; the unlisted passes 1 and 3 leave no file.
    EXPECT_EQ(PngSize(captures / "frame-000000.png"), std::make_pair(320, 240));
    EXPECT_EQ(PngSize(captures / "frame-000002.png"), std::make_pair(320, 240));
    EXPECT_FALSE(std::filesystem::exists(captures / "frame-000001.png"));
    EXPECT_FALSE(std::filesystem::exists(captures / "frame-000003.png"));
}

TEST_F(KitSystem, BadSettingsStopTheStartWithOneLine) {
    struct Case {
        const char* what;
        std::optional<std::string> captureDir, captureFrames, exitFrame, time;
    };
    // Each row names the variable the message must mention: a capture folder without frames,
    // frames without a folder, an empty list item and words where numbers belong all stop the
    // start.
    const Case cases[] = {
        {"MURUKUNO_EXIT_FRAME", std::nullopt, std::nullopt, "soon", std::nullopt},
        {"MURUKUNO_EXIT_FRAME", std::nullopt, std::nullopt, "-1", std::nullopt},
        {"MURUKUNO_CAPTURE_DIR", "captures", std::nullopt, std::nullopt, std::nullopt},
        {"MURUKUNO_CAPTURE_DIR", std::nullopt, "1", std::nullopt, std::nullopt},
        {"MURUKUNO_CAPTURE_FRAMES", "captures", "1,,2", std::nullopt, std::nullopt},
        {"MURUKUNO_CAPTURE_FRAMES", "captures", "1,2,", std::nullopt, std::nullopt},
        {"MURUKUNO_TIME", std::nullopt, std::nullopt, std::nullopt, "yesterday"},
    };
    ScratchDir scratch;
    // Keeps a relative capture folder inside the scratch folder.
    CurrentDirectoryScope inScratch(scratch.path());
    for (const Case& c : cases) {
        HeadlessEnvironment environment(std::nullopt, c.captureDir, c.captureFrames, c.exitFrame, c.time);
        ::testing::internal::CaptureStderr();
        KitRun kit;
        const std::string message = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(kit.started()) << c.what;
        EXPECT_THAT(message, HasSubstr(c.what));
        // Exactly one newline, so the refusal is a single line.
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    }
}

TEST_F(KitSystem, WithoutADisplayTheWindowedKitRefusesToStart) {
    if (std::filesystem::exists("/dev/dri")) {
        GTEST_SKIP() << "a console display may be reachable here";
    }
    // A nullopt value unsets the variable for the scope, leaving no way to reach a display.
    EnvScope windowed("MURUKUNO_HEADLESS", std::nullopt);
    EnvScope noX("DISPLAY", std::nullopt);
    EnvScope noWayland("WAYLAND_DISPLAY", std::nullopt);
    EnvScope anyDriver("SDL_VIDEODRIVER", std::nullopt);
    ::testing::internal::CaptureStderr();
    KitRun kit;
    const std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(kit.started());
    EXPECT_THAT(message, HasSubstr("murukuno: cannot start: "));
}

TEST_F(KitSystem, InputOutsideTheTablesIsNeverHeld) {
    HeadlessEnvironment environment;
    KitRun kit;
    ASSERT_TRUE(kit.started());
    // Key 300 and joypad 3 lie outside the tables; the getters below report them as not held.
    platform::inspect::SetKeyDown(44, true);
    platform::inspect::SetKeyDown(300, true);
    platform::inspect::SetJoypadBits(2, JoypadLeft | JoypadButton1);
    platform::inspect::SetJoypadBits(3, 0xFF);
    ASSERT_EQ(ProcessMessage(), 0);  // without a script the pump leaves the input alone
    EXPECT_EQ(IsKeyDown(44), 1);
    EXPECT_EQ(IsKeyDown(45), 0);
    EXPECT_EQ(GetJoypadBits(1), 0);
    EXPECT_EQ(GetJoypadBits(2), JoypadLeft | JoypadButton1);
    for (const int outside : {-1, 256, 300}) {
        EXPECT_EQ(IsKeyDown(outside), 0) << outside;
    }
    EXPECT_EQ(GetJoypadBits(0), 0);
    EXPECT_EQ(GetJoypadBits(3), 0);
    platform::inspect::SetKeyDown(44, false);
    EXPECT_EQ(IsKeyDown(44), 0);
}

TEST_F(KitSystem, TheLogFileFollowsTheSwitchFromTheStart) {
    ScratchDir scratch;
    CurrentDirectoryScope inScratch(scratch.path());
    HeadlessEnvironment environment;
    SetLogFileOutput(0);  // as the game does before it starts the kit
    {
        KitRun kit;
        ASSERT_TRUE(kit.started());
        KitLog("not written\n");
    }
    // With the switch off, nothing creates Log.txt even though KitLog was called.
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "Log.txt"));
    SetLogFileOutput(1);
    {
        KitRun kit;
        ASSERT_TRUE(kit.started());
        ASSERT_EQ(SetCurrentDirectoryA("Z:\\"), 1);  // the log stays in the start directory
        KitLog("written\n");
    }
    EXPECT_TRUE(std::filesystem::exists(scratch.path() / "Log.txt"));
    EXPECT_EQ(std::filesystem::current_path(), scratch.path());  // the end goes back there
    SetLogFileOutput(0);
}

// Ends the process as an exception that nobody catches does.
template <typename Exception>
[[noreturn]] void EndWithUncaught(const Exception& thrown) {
    // Installed before the throw, so std::terminate goes through the kit's ending.
    platform::InstallOutOfMemoryEnd();
    try {
        throw thrown;
    } catch (...) {
        // Catching everything and calling std::terminate ends the process as an uncaught exception
        // does.
        std::terminate();
    }
}

// Memory that no caller could turn into a result ends the program with one line and exit
// code 1; any other escape still aborts, as a fault should.
TEST(OutOfMemoryEnd, AnEscapedBadAllocEndsWithOneLineOtherFaultsAbort) {
    // EXPECT_EXIT runs this in a child process; the anchored pattern lets stderr hold nothing but
    // that line.
    EXPECT_EXIT(EndWithUncaught(std::bad_alloc()), ::testing::ExitedWithCode(1),
                "^murukuno: the machine's memory limit is too small\n$");
    EXPECT_EXIT(EndWithUncaught(std::runtime_error("broken")), ::testing::KilledBySignal(SIGABRT), "broken");
}

}  // namespace
