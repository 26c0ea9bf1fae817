#include "backend/display_loss.h"

#include <poll.h>
#include <time.h>
#include <ucontext.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>

#include "system/monotonic_clock.h"
#include "system/system.h"

namespace platform::display_loss {
namespace {

int OnDisplayLost(Display* /*display*/) { EndAtOnce("the display was lost"); }

constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGABRT};

// The process's one watch. Only the main thread changes it; the crash handler reads the
// socket and the crash signals' previous actions, Xlib's error handler (on any thread) the
// GL trial.
struct WatchState {
    bool begun = false;
    XIOErrorHandler previousIoHandler = nullptr;
    XErrorHandler previousErrorHandler = nullptr;
    Display* kitDisplay = nullptr;  // the kit's own connection
    Display* sdlDisplay = nullptr;  // SDL's, watched where the kit has none
    struct sigaction previousActions[std::size(CrashSignals)]{};
    std::atomic<bool> crashesWatched{false};
    std::atomic<int> socket{-1};      // of the watched display, -1 while none is
    std::atomic<int> glxOnTrial{-1};  // the GLX extension's request number while GL is on trial
};

WatchState watch;

// SDL sets handlers of its own around the calls whose errors it expects, and chains its
// safety net to this one; any other error means the window or the display is gone, and
// Xlib would exit. Only a GL on trial may fail on its own.
int OnDisplayError(Display* /*display*/, XErrorEvent* error) {
    if (error->request_code == watch.glxOnTrial.load()) return 0;
    EndAtOnce("the window was lost");
}

// Whether the server hangs up on the socket within the wait. Only asks for the hang-up,
// so the replies and events that a live server sends do not end the wait. Safe in a
// signal handler.
bool ServerHangsUp(int socket, int waitMilliseconds) {
    if (socket < 0) return false;
    const long deadline = MonotonicMilliseconds() + waitMilliseconds;
    for (;;) {
        const long left = deadline - MonotonicMilliseconds();
        pollfd connection{socket, POLLRDHUP, 0};
        const int ready = ::poll(&connection, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready > 0) return (connection.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
        if (ready == 0 || errno != EINTR) return false;
    }
}

void GiveBackCrashSignals() {
    if (!watch.crashesWatched.exchange(false)) return;
    for (std::size_t i = 0; i < std::size(CrashSignals); ++i) {
        sigaction(CrashSignals[i], &watch.previousActions[i], nullptr);
    }
}

// The display libraries read replies from the connection without checking them; once the
// server is gone some of them crash on a reply that never came. That crash is the loss of
// the display. Any other crash is handed back to whoever had the signal before (the
// sanitizer's report, or the default core dump): a fault comes again when the faulting
// instruction is run again on return, a sent signal is sent again.
void OnCrash(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    if (ServerHangsUp(watch.socket.load(), HangUpWaitMilliseconds)) {
        // The end that follows runs the game's handler, which may crash in its turn: that
        // crash must come back here and end the run at once, where a crash signal still
        // blocked by this handler would make the kernel kill the process by it.
        sigset_t crashes;
        sigemptyset(&crashes);
        for (const int crash : CrashSignals) sigaddset(&crashes, crash);
        sigprocmask(SIG_UNBLOCK, &crashes, nullptr);
        EndAtOnce("the display was lost");
    }
    GiveBackCrashSignals();
    // The watchdog's signal must reach this thread after the return as well, where the
    // mask it had before the crash comes back.
    ArmWatchdog(HandedOnCrashBoundSeconds);
    if (context != nullptr) sigdelset(&static_cast<ucontext_t*>(context)->uc_sigmask, SIGALRM);
    if (info == nullptr || info->si_code <= 0) ::raise(signal);
    errno = savedErrno;
}

void WatchCrashes(Display* display) {
    GiveBackCrashSignals();
    watch.socket = ConnectionNumber(display);
    struct sigaction action {};
    action.sa_sigaction = OnCrash;
    sigemptyset(&action.sa_mask);
    // On the sanitizer's alternate stack where it has one, so a stack overflow is still
    // reported as one.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (std::size_t i = 0; i < std::size(CrashSignals); ++i) {
        sigaction(CrashSignals[i], &action, &watch.previousActions[i]);
    }
    watch.crashesWatched = true;
}

void ForgetCrashes() {
    GiveBackCrashSignals();
    watch.socket = -1;
}

}  // namespace

void Begin() {
    if (watch.begun) return;
    watch.begun = true;
    watch.previousIoHandler = XSetIOErrorHandler(OnDisplayLost);
    watch.previousErrorHandler = XSetErrorHandler(OnDisplayError);
}

bool ConnectFirst() {
    if (watch.kitDisplay == nullptr) watch.kitDisplay = XOpenDisplay(nullptr);
    if (watch.kitDisplay == nullptr) return false;
    WatchCrashes(watch.kitDisplay);
    return true;
}

bool Connected() { return watch.kitDisplay != nullptr; }

void Watch(Display* display) {
    if (display == nullptr || watch.kitDisplay != nullptr) return;
    watch.sdlDisplay = display;
    WatchCrashes(display);
}

void EndIfLost() {
    if (watch.kitDisplay != nullptr) {
        XSync(watch.kitDisplay, False);
    } else if (ServerHangsUp(watch.socket.load(), HangUpWaitMilliseconds)) {
        EndAtOnce("the display was lost");
    }
}

void BeginGlTrial() {
    int request = 0;
    int firstEvent = 0;
    int firstError = 0;
    if (watch.kitDisplay != nullptr && XQueryExtension(watch.kitDisplay, "GLX", &request, &firstEvent, &firstError)) {
        watch.glxOnTrial = request;
    }
}

void EndGlTrial() { watch.glxOnTrial = -1; }

void ForgetSdlDisplay() {
    if (watch.sdlDisplay == nullptr) return;
    watch.sdlDisplay = nullptr;
    ForgetCrashes();
}

void End() {
    if (!watch.begun) return;
    ForgetSdlDisplay();
    if (watch.kitDisplay != nullptr) {
        // Closing is a round trip: a display lost by now ends the run here, watched to
        // the last.
        XCloseDisplay(watch.kitDisplay);
        watch.kitDisplay = nullptr;
    }
    ForgetCrashes();
    XSetIOErrorHandler(watch.previousIoHandler);
    XSetErrorHandler(watch.previousErrorHandler);
    watch.begun = false;
}

}  // namespace platform::display_loss
