// Test-only: what happens to the top-level windows of the X display named by DISPLAY, one
// line for each event as the server tells it, so that a test can tell a window made once
// from one made, thrown away and made again:
//
//   ready                     once the server sends this program every such event
//   create 0x200001 640x480
//   map 0x200001
//   unmap 0x200001
//   destroy 0x200001
//
// Runs until it is ended by a signal or the server goes away (exit code 0 then too: that
// is no fault of what is watched); exit code 1 when no display answers.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// Every line reaches the reader at once: the test waits for them while this one runs on.
void Say(const char* what, Window window) {
    std::printf("%s 0x%lx\n", what, window);
    std::fflush(stdout);
}

int OnServerGone(Display* /*display*/) { std::_Exit(0); }

}  // namespace

int main() {
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) {
        std::fprintf(stderr, "window_events: no X display answers\n");
        return 1;
    }
    XSetIOErrorHandler(OnServerGone);
    const Window root = DefaultRootWindow(display.get());
    XSelectInput(display.get(), root, SubstructureNotifyMask);
    // The server has taken the selection once it answers a request made after it.
    XSync(display.get(), False);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display.get(), &event);
        // Sent by a client, not done by the server: SDL withdraws a window with an unmap
        // of its own beside the server's.
        if (event.xany.send_event) continue;
        switch (event.type) {
        case CreateNotify:
            if (event.xcreatewindow.parent == root) {
                std::printf("create 0x%lx %dx%d\n", event.xcreatewindow.window, event.xcreatewindow.width,
                            event.xcreatewindow.height);
                std::fflush(stdout);
            }
            break;
        case MapNotify:
            if (event.xmap.event == root) Say("map", event.xmap.window);
            break;
        case UnmapNotify:
            if (event.xunmap.event == root) Say("unmap", event.xunmap.window);
            break;
        case DestroyNotify:
            if (event.xdestroywindow.event == root) Say("destroy", event.xdestroywindow.window);
            break;
        default:
            break;
        }
    }
}
