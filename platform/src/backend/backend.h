// The one seam between the kit and the machine it runs on: a window that shows finished
// frames and reports input, or the headless stand-in for it.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "backend/headless_config.h"
#include "video/video.h"

namespace platform {

struct WindowSettings {
    bool windowed = false;  // false: the desktop's full screen
    double scale = 1.0;     // windowed: the window is the screen size times this
    int screenWidth = 640;
    int screenHeight = 480;
    std::string title;  // UTF-8
};

// Input as IsKeyDown and GetJoypadBits report it.
struct InputState {
    std::array<bool, 256> keys{};  // by DirectInput key code
    std::array<int, 2> padBits{};  // pads 1 and 2
};

class Backend {
public:
    virtual ~Backend() = default;
    // false, with one line saying why, when the window cannot be opened.
    virtual bool Start(const WindowSettings& settings, std::string& error) = 0;
    virtual void SetTitle(const std::string& utf8Title) = 0;
    // Takes in what happened since the last call and refreshes `input`; false once the
    // window was closed.
    virtual bool PumpEvents(InputState& input) = 0;
    virtual void Present(const FrameView& frame) = 0;
    // A headless run that could not do what it was asked (a capture not written): it ends
    // at the next pump, and the process with exit code 1 once the kit has shut down.
    virtual bool RunFailed() const { return false; }
};

std::unique_ptr<Backend> MakeSdlBackend();
std::unique_ptr<Backend> MakeHeadlessBackend(HeadlessConfig config);

}  // namespace platform
