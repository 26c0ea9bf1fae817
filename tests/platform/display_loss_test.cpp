// The end of a run whose display goes away, told apart from anything else, and never hung.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <thread>

#include "platform/dying_display.h"
#include "platform/env_scope.h"
#include "platform/kit.h"
#include "system/system.h"

namespace {

// The one line of a lost display, and nothing else.
constexpr char LostLine[] = "^murukuno: the display was lost\n$";

// Runs in the death test's own process: the display and its server end with it.
class WindowedKit {
public:
    explicit WindowedKit(DyingDisplay& display) : display_("DISPLAY", display.Name()) {}

private:
    EnvScope windowed_{"MURUKUNO_HEADLESS", std::nullopt};
    EnvScope anyDriver_{"SDL_VIDEODRIVER", std::nullopt};
    EnvScope noWayland_{"WAYLAND_DISPLAY", std::nullopt};
    EnvScope silent_{"SDL_AUDIODRIVER", "dummy"};
    EnvScope display_;
};

class DisplayLoss : public ::testing::Test {
protected:
    DisplayLoss() {
        style_ = GTEST_FLAG_GET(death_test_style);
        // The display's relay is a thread of the process that runs the kit.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        SetScreenMode(320, 240, 16, 60);
        ChangeWindowMode(1);
    }
    ~DisplayLoss() override { GTEST_FLAG_SET(death_test_style, style_); }

private:
    std::string style_;
};

// SDL's connection fails while the kit's still stands: the server died, and its kernel has
// not yet hung up on the kit. The start is not "cannot start" then, followed by the loss.
void StartWhileTheServerDies() {
    DyingDisplay display(1500, 1);  // SDL's first connection comes second, after the kit's
    WindowedKit kit(display);
    InitializeSystem();
    std::_Exit(0);
}

// A display library crashes on the dying connection before the kit's shows the hang-up.
void CrashWhileTheServerDies() {
    DyingDisplay display(300);  // well within the wait for the hang-up
    WindowedKit kit(display);
    if (InitializeSystem() != 0) std::_Exit(3);
    display.Die();
    std::raise(SIGSEGV);
    std::_Exit(0);
}

TEST_F(DisplayLoss, IsToldByOneLineWhenTheKitsConnectionOutlivesTheOthers) {
    EXPECT_EXIT(StartWhileTheServerDies(), ::testing::ExitedWithCode(1), LostLine);
    EXPECT_EXIT(CrashWhileTheServerDies(), ::testing::ExitedWithCode(1), LostLine);
}

// The game's handler crashes while the kit ends a loss that a crash told: the second
// crash, on the same thread and inside the first one's handler, ends the run at once with
// the one line, neither killing the process by its signal nor running the handler again.
volatile char* forbiddenPage = nullptr;

void CrashInTheHandlerOfACrash() {
    forbiddenPage = static_cast<volatile char*>(::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    DyingDisplay display(300);
    WindowedKit kit(display);
    if (InitializeSystem() != 0) std::_Exit(3);
    SetAbruptEndHandler([] { *forbiddenPage = 1; });
    display.Die();
    std::raise(SIGSEGV);
    std::_Exit(0);
}

TEST_F(DisplayLoss, EndsAtOnceWhenTheHandlerCrashes) {
    EXPECT_EXIT(CrashInTheHandlerOfACrash(), ::testing::ExitedWithCode(1), LostLine);
}

// A crash while the display lives is handed on to the handler that had the signal before
// the kit's: here a sanitizer's report that waits for a lock the crashed call holds. Bounded
// only so that an end without the watchdog fails rather than hangs the test.
void ReportThatWaitsForALock(int /*signal*/) {
    ::sleep(120);
    ::_exit(5);
}

// With SIGALRM blocked and ignored in every thread, as a launcher may leave it.
void HoldTheAlarm() {
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    sigprocmask(SIG_BLOCK, &alarmOnly, nullptr);
    std::signal(SIGALRM, SIG_IGN);
}

void CrashIntoAReportThatHangs() {
    HoldTheAlarm();
    std::signal(SIGSEGV, ReportThatWaitsForALock);
    DyingDisplay display(0);  // that never dies
    WindowedKit kit(display);
    if (InitializeSystem() != 0) std::_Exit(3);
    std::raise(SIGSEGV);
    std::_Exit(0);
}

TEST_F(DisplayLoss, ACrashHandedOnNeverHangs) {
    EXPECT_EXIT(CrashIntoAReportThatHangs(), ::testing::KilledBySignal(SIGALRM), "");
}

// Whatever the game's handler meets after the line, the process ends within the bound.
void EndWithAHandlerThatNeverReturns() {
    SetAbruptEndHandler([] {
        for (;;) ::pause();
    });
    platform::EndAtOnce("the display was lost");
}

// The end run by a thread of a display library's rather than the game's, SIGALRM held.
void EndOnAnotherThreadWithTheAlarmHeld() {
    HoldTheAlarm();
    std::thread(EndWithAHandlerThatNeverReturns).detach();
    // Only a watchdog that never comes reaches this: the end without it never ends.
    ::sleep(60);
    std::_Exit(5);
}

TEST(AbruptEnd, EndsByTheWatchdogWhenTheHandlerHangs) {
    const time_t started = ::time(nullptr);
    EXPECT_EXIT(EndWithAHandlerThatNeverReturns(), ::testing::KilledBySignal(SIGALRM), LostLine);
    // The handler had its whole time.
    EXPECT_GE(::time(nullptr) - started, static_cast<time_t>(AbruptEndBoundSeconds) - 1);
    EXPECT_EXIT(EndOnAnotherThreadWithTheAlarmHeld(), ::testing::KilledBySignal(SIGALRM), LostLine);
}

}  // namespace
