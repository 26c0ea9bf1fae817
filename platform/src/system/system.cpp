// Start and end of the kit, the screen settings recorded before the start, the message
// pump and input. Everything runs on the game's thread: SDL wants its events there, so
// no pump thread and no global lock are needed.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>

#include "audio/audio.h"
#include "backend/backend.h"
#include "files/file_layer.h"
#include "platform/inspect.h"
#include "platform/kit.h"
#include "system/signal_safe_text.h"
#include "system/system.h"
#include "text/text.h"
#include "video/video.h"

namespace platform {
namespace {

struct Kit {
    WindowSettings settings;
    std::string sjisTitle;
    std::unique_ptr<Backend> backend;  // set while the kit runs
    InputState input;
    bool windowClosed = false;
};

Kit& TheKit() {
    static Kit kit;
    return kit;
}

std::string TitleForWindow(const std::string& sjisTitle) {
    // A title that is no valid Shift-JIS shows as much as can be shown: nothing.
    return SjisToUtf8(sjisTitle).value_or(std::string());
}

void ReportStartFailure(const std::string& why) { std::cerr << "murukuno: cannot start: " << why << '\n'; }

volatile std::sig_atomic_t stopSignal = 0;
std::atomic<void (*)()> abruptEndHandler{nullptr};

void NoteStopSignal(int signal) { stopSignal = signal; }

// The signals the kit takes over while it runs, each given back as it was at the end:
// - the ending ones (SIGINT, SIGTERM, SIGHUP) become a closed window, so the game ends the
//   way it does when its window closes; one that was ignored at the start (nohup) stays so;
// - SIGXFSZ, which a write past the file-size limit (ulimit -f) raises and whose default
//   action ends the process mid-write, is ignored: such a write fails with EFBIG instead,
//   and the writer (the score, the captures, the log) deals with it as with a full disk;
// - SIGPIPE, which a write to the connection of a display that went away raises, is
//   ignored for the same reason: the write fails, and the display's library reports the
//   loss, which ends the game through the kit with the score kept.
class RunSignals {
public:
    void Take() {
        stopSignal = 0;
        for (std::size_t i = 0; i < std::size(Signals); ++i) {
            taken_[i] = false;
            struct sigaction current {};
            if (sigaction(Signals[i], nullptr, &current) != 0) continue;
            const bool ending = Signals[i] != SIGXFSZ && Signals[i] != SIGPIPE;
            if (ending && current.sa_handler == SIG_IGN) continue;
            struct sigaction replacement {};
            replacement.sa_handler = ending ? NoteStopSignal : SIG_IGN;
            sigemptyset(&replacement.sa_mask);
            replacement.sa_flags = SA_RESTART;
            taken_[i] = sigaction(Signals[i], &replacement, &previous_[i]) == 0;
        }
    }
    void GiveBack() {
        for (std::size_t i = 0; i < std::size(Signals); ++i) {
            if (taken_[i]) sigaction(Signals[i], &previous_[i], nullptr);
            taken_[i] = false;
        }
    }

private:
    static constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGPIPE};
    struct sigaction previous_[std::size(Signals)]{};
    bool taken_[std::size(Signals)] = {};
};

RunSignals runSignals;

// Before main: the program's first steps (finding its folder) already allocate.
[[maybe_unused]] const bool outOfMemoryEndInstalled = (InstallOutOfMemoryEnd(), true);

}  // namespace
}  // namespace platform

using platform::TheKit;

int InitializeSystem() {
    platform::Kit& kit = TheKit();
    if (kit.backend) {
        platform::ReportStartFailure("the kit is already running");
        return -1;
    }
    const bool headless = platform::inspect::IsHeadless();
    std::unique_ptr<platform::Backend> backend;
    std::filesystem::path audioCapture;
    if (headless) {
        platform::HeadlessConfig config;
        std::string error;
        if (!platform::ReadHeadlessConfig(config, error)) {
            platform::ReportStartFailure(error);
            return -1;
        }
        audioCapture = config.audioCapture;
        if (config.clockStart) {
            platform::SetVirtualClock(*config.clockStart);
        }
        backend = platform::MakeHeadlessBackend(std::move(config));
    } else {
        backend = platform::MakeSdlBackend();
    }
    // Before the window, so that SDL leaves these signals to the kit.
    platform::runSignals.Take();
    platform::WindowSettings settings = kit.settings;
    settings.title = platform::TitleForWindow(kit.sjisTitle);
    std::string error;
    if (!backend->Start(settings, error)) {
        // Gone before the line: a display lost meanwhile is told by its close alone, never
        // after a line that said the kit cannot start.
        backend.reset();
        platform::runSignals.GiveBack();
        platform::ReportStartFailure(error);
        return -1;
    }
    platform::InitSound(headless);
    if (!audioCapture.empty() && !platform::CaptureSound(audioCapture, error)) {
        platform::ShutdownSound();
        platform::runSignals.GiveBack();
        platform::ReportStartFailure(error);
        return -1;
    }
    kit.backend = std::move(backend);
    kit.input = platform::InputState{};
    kit.windowClosed = false;

    platform::InitGraphics(settings.screenWidth, settings.screenHeight);
    platform::InstallFileLayer();
    std::error_code noDirectory;
    platform::BeginLogSession(std::filesystem::current_path(noDirectory));
    return 0;
}

int ShutDownSystem() {
    platform::Kit& kit = TheKit();
    if (!kit.backend) {
        return -1;
    }
    platform::ShutdownFileLayer();
    const bool soundDelivered = platform::ShutdownSound();
    platform::ShutdownText();
    platform::ShutdownGraphics();
    platform::EndLogSession();
    const bool failed = kit.backend->RunFailed() || !soundDelivered;
    kit.backend.reset();
    if (failed) {
        // Its one line was said when it failed. The signals stay taken to the end: one
        // that comes now must not turn this end, its score saved, into a death by signal.
        std::exit(1);
    }
    platform::runSignals.GiveBack();
    return 0;
}

int ProcessMessage() {
    platform::Kit& kit = TheKit();
    if (!kit.backend || kit.windowClosed) {
        return -1;
    }
    platform::EndSoundPass();
    if (!kit.backend->PumpEvents(kit.input) || platform::StopSignalled() || platform::SoundOutputFailed()) {
        kit.windowClosed = true;
        return -1;
    }
    return 0;
}

int PresentScreen() {
    platform::Kit& kit = TheKit();
    if (!kit.backend) {
        return -1;
    }
    kit.backend->Present(platform::BackScreenView());
    return 0;
}

void SetAbruptEndHandler(void (*handler)()) { platform::abruptEndHandler = handler; }

bool platform::StopSignalled() { return platform::stopSignal != 0; }

void platform::ArmWatchdog(unsigned seconds) {
    // A launcher may have started the game with SIGALRM ignored, blocked, and even one
    // pending from before: ignoring it for a moment drops that one, which would otherwise
    // end the process at once.
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_IGN;
    sigaction(SIGALRM, &action, nullptr);
    action.sa_handler = SIG_DFL;
    sigaction(SIGALRM, &action, nullptr);
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    // On Linux this is the calling thread's mask; the others may all have inherited the
    // launcher's. The signal then goes to this thread, whichever it is (the game's or a
    // display library's, inside a crash handler or not), and this thread waits for it.
    sigprocmask(SIG_UNBLOCK, &alarmOnly, nullptr);
    ::alarm(seconds);
}

void platform::EndAtOnce(const char* why) {
    // Nothing is torn down: the display's library may sit in the middle of a call, and
    // exit() would run the kit's destructors into it. This may run inside a signal handler
    // that interrupted anything, a call holding the allocator's lock among them, so only
    // async-signal-safe calls. The first thread here ends the process; it coming back (its
    // handler met the same trouble) ends it at once, and any other thread waits for that
    // end instead of cutting the handler short.
    static std::atomic<pid_t> endingThread{0};
    const pid_t self = ::gettid();
    pid_t first = 0;
    if (endingThread.compare_exchange_strong(first, self)) {
        // Whatever the end meets (a lock held by the call that crashed, a stderr nobody reads),
        // the process is gone once the bound has passed.
        ArmWatchdog(AbruptEndBoundSeconds);
        // One write, so that the line stays whole whatever else is written to stderr; no
        // formatting function, since those may allocate.
        WriteToStderr({"murukuno: ", why, "\n"});
        if (const auto handler = abruptEndHandler.load(); handler != nullptr) handler();
    } else if (first != self) {
        for (;;) ::pause();
    }
    ::_exit(1);
}

platform::inspect::ScreenSettings platform::inspect::RecordedScreenSettings() {
    const WindowSettings& settings = TheKit().settings;
    return {settings.windowed, settings.scale, settings.screenWidth, settings.screenHeight};
}

void platform::inspect::ResetScreenSettings() {
    WindowSettings& settings = TheKit().settings;
    const std::string title = settings.title;
    settings = WindowSettings{};
    settings.title = title;
}

int ChangeWindowMode(int windowed) {
    TheKit().settings.windowed = windowed != 0;
    return 0;
}

int SetWindowScale(double scale) {
    if (!(scale > 0.0 && scale <= 16.0)) {
        return -1;
    }
    TheKit().settings.scale = scale;
    return 0;
}

int SetScreenMode(int width, int height, int colourBits, int /*refreshRate*/) {
    platform::Kit& kit = TheKit();
    // The screen is made at the start; the drawing surfaces are always 16-bit.
    if (kit.backend || width < 1 || height < 1 || width > 4096 || height > 4096 ||
        (colourBits != 16 && colourBits != 32)) {
        return -1;
    }
    kit.settings.screenWidth = width;
    kit.settings.screenHeight = height;
    return 0;
}

int SetWindowTitle(const char* sjisText) {
    platform::Kit& kit = TheKit();
    kit.sjisTitle = sjisText == nullptr ? std::string() : std::string(sjisText);
    if (kit.backend) {
        kit.backend->SetTitle(platform::TitleForWindow(kit.sjisTitle));
    }
    return 0;
}

int IsKeyDown(int directInputKeyCode) {
    if (directInputKeyCode < 0 || directInputKeyCode >= 256) {
        return 0;
    }
    return TheKit().input.keys[static_cast<std::size_t>(directInputKeyCode)] ? 1 : 0;
}

int GetJoypadBits(int padNumber) {
    if (padNumber != 1 && padNumber != 2) {
        return 0;
    }
    return TheKit().input.padBits[static_cast<std::size_t>(padNumber - 1)];
}

namespace platform::inspect {

void SetKeyDown(int directInputKeyCode, bool down) {
    if (directInputKeyCode >= 0 && directInputKeyCode < 256) {
        TheKit().input.keys[static_cast<std::size_t>(directInputKeyCode)] = down;
    }
}

void SetJoypadBits(int padNumber, int bits) {
    if (padNumber == 1 || padNumber == 2) {
        TheKit().input.padBits[static_cast<std::size_t>(padNumber - 1)] = bits;
    }
}

}  // namespace platform::inspect
