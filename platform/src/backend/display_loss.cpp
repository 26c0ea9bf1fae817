#include "backend/display_loss.h"

#include <poll.h>

#include <atomic>
#include <csignal>
#include <iterator>

#include "system/system.h"

namespace platform {
namespace {

int OnDisplayLost(Display* /*display*/) { EndAtOnce("the display was lost"); }

// SDL sets handlers of its own around the calls whose errors it expects, and chains its
// safety net to this one; any other error means the window or the display is gone, and
// Xlib would exit.
int OnDisplayError(Display* /*display*/, XErrorEvent* /*error*/) { EndAtOnce("the window was lost"); }

// The display's socket while it is watched, -1 otherwise; read by the signal handler.
std::atomic<int> watchedSocket{-1};

bool ServerHungUp(int socket) {
    if (socket < 0) return false;
    pollfd connection{socket, POLLRDHUP, 0};
    return ::poll(&connection, 1, 0) > 0 && (connection.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
}

constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGABRT};
struct sigaction previousActions[std::size(CrashSignals)]{};
std::atomic<bool> crashesWatched{false};

void GiveBackCrashSignals() {
    if (!crashesWatched.exchange(false)) return;
    for (std::size_t i = 0; i < std::size(CrashSignals); ++i) sigaction(CrashSignals[i], &previousActions[i], nullptr);
}

// The display libraries read replies from the connection without checking them; once the
// server is gone some of them crash on a reply that never came. That crash is the loss of
// the display. Any other crash is handed back to whoever had the signal before (the
// sanitizer's report, or the default core dump): a fault comes again when the faulting
// instruction is run again on return, a sent signal is sent again.
void OnCrash(int signal, siginfo_t* info, void* /*context*/) {
    if (ServerHungUp(watchedSocket.load())) EndAtOnce("the display was lost");
    GiveBackCrashSignals();
    if (info == nullptr || info->si_code <= 0) ::raise(signal);
}

}  // namespace

DisplayLossWatch::DisplayLossWatch() {
    previousIoHandler_ = XSetIOErrorHandler(OnDisplayLost);
    previousErrorHandler_ = XSetErrorHandler(OnDisplayError);
}

DisplayLossWatch::~DisplayLossWatch() {
    Forget();
    // A connection already lost reports it here, through the kit's handler, as at any
    // other moment of the run.
    if (lookout_ != nullptr) XCloseDisplay(lookout_);
    XSetIOErrorHandler(previousIoHandler_);
    XSetErrorHandler(previousErrorHandler_);
}

void DisplayLossWatch::Watch(Display* display) {
    Forget();
    if (display == nullptr) return;
    watchedSocket = ConnectionNumber(display);
    struct sigaction action {};
    action.sa_sigaction = OnCrash;
    sigemptyset(&action.sa_mask);
    // On the sanitizer's alternate stack where it has one, so a stack overflow is still
    // reported as one.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (std::size_t i = 0; i < std::size(CrashSignals); ++i) sigaction(CrashSignals[i], &action, &previousActions[i]);
    crashesWatched = true;
}

bool DisplayLossWatch::ConnectFirst() {
    if (lookout_ == nullptr) lookout_ = XOpenDisplay(nullptr);
    if (lookout_ == nullptr) return false;
    Watch(lookout_);
    return true;
}

void DisplayLossWatch::Forget() {
    GiveBackCrashSignals();
    watchedSocket = -1;
}

bool DisplayLossWatch::Lost() const { return ServerHungUp(watchedSocket.load()); }

}  // namespace platform
