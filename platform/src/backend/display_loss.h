// The end of the run when the X display goes away, whichever way the loss shows: an Xlib
// error, a call that fails, or a crash in a display library on a reply that never came.
//
// Xlib's error handlers and the crash signals belong to the process, so the watch is the
// process's one: these functions share one state, and a DisplayLossScope brackets it.
#pragma once

#include <X11/Xlib.h>

namespace platform::display_loss {

// How long a crash waits for the display's server to hang up before it is taken for the
// crash it is. A dying server closes its sockets one after another, so the kit's can show
// the end a moment after another connection failed; a live server never hangs up, so the
// wait only delays a genuine crash.
inline constexpr int HangUpWaitMilliseconds = 2000;

// How long a crash that is handed on may take to end the process. The default action ends
// it at once; a sanitizer's report takes seconds (over 20 seen on two busy cores), but can
// wait for good for a lock that the crashed thread holds (the unwinder's, the
// allocator's): then SIGALRM ends it.
inline constexpr unsigned HandedOnCrashBoundSeconds = 60;

// From here on Xlib's fatal errors end the run through the kit (EndAtOnce) instead of
// Xlib's own handlers, which exit and would run the kit's destructors into the middle of a
// call. Called before any display is opened; End gives back the handlers it found.
void Begin();

// Opens the kit's own connection to the X display before SDL opens any, and watches it:
// from the first connection on, the loss of the display is told by this one, even in the
// gaps where SDL has no connection of its own yet (it opens and closes one to probe the
// driver). false when no X display answers.
bool ConnectFirst();
bool Connected();

// Watches a display that is not the kit's own (SDL's, where the kit made no connection
// first). From here until End, a crash (SIGSEGV, SIGBUS, SIGABRT) on any thread after
// which the display's server hangs up is the loss of the display; any other crash is
// handed on as the crash it is.
void Watch(Display* display);

// Ends the run as "the display was lost" if the display is gone; returns while it still
// answers. For the kit's own connection a round trip decides: the server answers, or the
// connection fails and Xlib's handler ends the run. A display of SDL's is given the
// bounded wait for its hang-up instead, since the kit must not talk on SDL's connection.
void EndIfLost();

// While SDL looks for a renderer that works: a GL that does not work on this display (its
// driver missing, its contexts refused by the server) answers with errors of the GLX
// extension, which then only say that GL fails here, and SDL goes on to its next
// renderer. Outside, any error still ends the run as the window lost. Only for the kit's
// own connection, which tells the extension's number.
void BeginGlTrial();
void EndGlTrial();

// Before a display of SDL's that is watched is closed.
void ForgetSdlDisplay();

// Closes the kit's own connection (one already lost reports it here, through the kit's
// handler, as at any other moment of the run) and gives back what Begin took.
void End();

}  // namespace platform::display_loss

namespace platform {

// The watch for as long as it lives: made before SDL opens the display, ended after SDL
// has closed it. One at a time.
class DisplayLossScope {
public:
    DisplayLossScope() { display_loss::Begin(); }
    ~DisplayLossScope() { display_loss::End(); }
    DisplayLossScope(const DisplayLossScope&) = delete;
    DisplayLossScope& operator=(const DisplayLossScope&) = delete;
};

// The trial of GL for as long as it lives.
class GlTrialScope {
public:
    GlTrialScope() { display_loss::BeginGlTrial(); }
    ~GlTrialScope() { display_loss::EndGlTrial(); }
    GlTrialScope(const GlTrialScope&) = delete;
    GlTrialScope& operator=(const GlTrialScope&) = delete;
};

}  // namespace platform
