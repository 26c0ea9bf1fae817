// The end of the run when the X display goes away, whichever way the loss shows: an Xlib
// error, a call that fails, or a crash in a display library on a reply that never came.
#pragma once

#include <X11/Xlib.h>

namespace platform {

// From its construction on, Xlib's fatal errors end the run through the kit (EndAtOnce)
// instead of Xlib's own handlers, which exit and would run the kit's destructors into the
// middle of a call. Made before the display is opened, since both handlers are the
// process's; the destructor gives back the ones it found.
class DisplayLossWatch {
public:
    DisplayLossWatch();
    ~DisplayLossWatch();
    DisplayLossWatch(const DisplayLossWatch&) = delete;
    DisplayLossWatch& operator=(const DisplayLossWatch&) = delete;

    // Opens the kit's own connection to the X display before SDL opens any, and watches
    // it: from the first connection on, the loss of the display is told by this one's
    // socket, even in the gaps where SDL has no connection of its own yet (it opens and
    // closes one to probe the driver). false when no X display answers.
    bool ConnectFirst();
    bool Connected() const { return lookout_ != nullptr; }

    // From here until Forget, a crash (SIGSEGV, SIGBUS, SIGABRT) on any thread while the
    // display's server has hung up is the loss of the display; any other crash is handed on
    // as the crash it is.
    void Watch(Display* display);
    // Before the display is closed.
    void Forget();

    // The watched display's server has closed the connection.
    bool Lost() const;

private:
    XIOErrorHandler previousIoHandler_ = nullptr;
    XErrorHandler previousErrorHandler_ = nullptr;
    Display* lookout_ = nullptr;
};

}  // namespace platform
