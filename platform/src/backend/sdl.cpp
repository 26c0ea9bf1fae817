// The window, its picture and its input, on SDL2.
#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "backend/backend.h"
#include "backend/display_loss.h"
#include "input/key_table.h"
#include "platform/kit.h"
#include "system/system.h"
#include "video/video.h"

namespace platform {
namespace {

// Buttons 1 to 8 of a game controller: face buttons first, then shoulders, Back, Start.
constexpr SDL_GameControllerButton ControllerButtons[] = {
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START,
};

constexpr Sint16 StickThreshold = 16384;  // half way: a resting stick never counts

struct Pad {
    SDL_JoystickID id = -1;
    SDL_GameController* controller = nullptr;  // when SDL knows the device's layout
    SDL_Joystick* joystick = nullptr;          // otherwise

    int Bits() const {
        int bits = 0;
        if (controller != nullptr) {
            const auto held = [&](SDL_GameControllerButton button) {
                return SDL_GameControllerGetButton(controller, button) != 0;
            };
            const Sint16 x = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
            const Sint16 y = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY);
            bits |= (held(SDL_CONTROLLER_BUTTON_DPAD_DOWN) || y > StickThreshold) ? JoypadDown : 0;
            bits |= (held(SDL_CONTROLLER_BUTTON_DPAD_LEFT) || x < -StickThreshold) ? JoypadLeft : 0;
            bits |= (held(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || x > StickThreshold) ? JoypadRight : 0;
            bits |= (held(SDL_CONTROLLER_BUTTON_DPAD_UP) || y < -StickThreshold) ? JoypadUp : 0;
            for (int k = 0; k < 8; ++k) {
                bits |= held(ControllerButtons[k]) ? (JoypadButton1 << k) : 0;
            }
            return bits;
        }
        const Uint8 hat = SDL_JoystickNumHats(joystick) > 0 ? SDL_JoystickGetHat(joystick, 0) : SDL_HAT_CENTERED;
        const int axes = SDL_JoystickNumAxes(joystick);
        const Sint16 x = axes > 0 ? SDL_JoystickGetAxis(joystick, 0) : 0;
        const Sint16 y = axes > 1 ? SDL_JoystickGetAxis(joystick, 1) : 0;
        bits |= ((hat & SDL_HAT_DOWN) != 0 || y > StickThreshold) ? JoypadDown : 0;
        bits |= ((hat & SDL_HAT_LEFT) != 0 || x < -StickThreshold) ? JoypadLeft : 0;
        bits |= ((hat & SDL_HAT_RIGHT) != 0 || x > StickThreshold) ? JoypadRight : 0;
        bits |= ((hat & SDL_HAT_UP) != 0 || y < -StickThreshold) ? JoypadUp : 0;
        const int buttons = std::min(SDL_JoystickNumButtons(joystick), 8);
        for (int k = 0; k < buttons; ++k) {
            bits |= SDL_JoystickGetButton(joystick, k) != 0 ? (JoypadButton1 << k) : 0;
        }
        return bits;
    }

    void Close() {
        if (controller != nullptr) {
            SDL_GameControllerClose(controller);
        } else if (joystick != nullptr) {
            SDL_JoystickClose(joystick);
        }
    }
};

// The index of SDL's renderer of that name, or -1 (SDL's first choice) without one.
int RendererIndex(const char* name) {
    SDL_RendererInfo info;
    for (int index = 0; name != nullptr && index < SDL_GetNumRenderDrivers(); ++index) {
        if (SDL_GetRenderDriverInfo(index, &info) == 0 && SDL_strcasecmp(name, info.name) == 0) return index;
    }
    return -1;
}

// The kind of window that SDL's first choice of renderer draws on: the one named by
// SDL_RENDER_DRIVER where there is such a one, else the first accelerated one. The GL and
// GLES renderers draw on a GL window.
Uint32 FirstRendererWindowKind() {
    int first = RendererIndex(SDL_GetHint(SDL_HINT_RENDER_DRIVER));
    SDL_RendererInfo info;
    for (int index = 0; first < 0 && index < SDL_GetNumRenderDrivers(); ++index) {
        if (SDL_GetRenderDriverInfo(index, &info) == 0 && (info.flags & SDL_RENDERER_ACCELERATED) != 0) first = index;
    }
    if (first < 0 || SDL_GetRenderDriverInfo(first, &info) != 0) return 0;
    return std::string_view(info.name).starts_with("opengl") ? SDL_WINDOW_OPENGL : 0;
}

class SdlBackend final : public Backend {
public:
    SdlBackend() = default;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    ~SdlBackend() override {
        for (Pad& pad : pads_) {
            pad.Close();
        }
        if (texture_ != nullptr) {
            SDL_DestroyTexture(texture_);
        }
        if (renderer_ != nullptr) {
            SDL_DestroyRenderer(renderer_);
        }
        if (window_ != nullptr) {
            SDL_DestroyWindow(window_);
        }
        if (padsStarted_) {
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        }
        display_loss::ForgetSdlDisplay();
        if (started_) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }

    bool Start(const WindowSettings& settings, std::string& error) override {
        const char* const noDisplay =
            "no display to open a window on (set DISPLAY, or run headless with MURUKUNO_HEADLESS=1)";
        const bool driverChosen = SDL_getenv("SDL_VIDEODRIVER") != nullptr;
        const bool desktopSession = SDL_getenv("DISPLAY") != nullptr || SDL_getenv("WAYLAND_DISPLAY") != nullptr;
        const bool xSession = SDL_getenv("DISPLAY") != nullptr;
        const bool xChosen = driverChosen && std::string_view(SDL_getenv("SDL_VIDEODRIVER")) == "x11";
        // The first connection to the display is the kit's own, so that a display lost from
        // then on is told as lost, never taken for a machine without one.
        const bool xAnswers = ((!driverChosen && xSession) || xChosen) && display_loss::ConnectFirst();
        if (!driverChosen && xSession && !xAnswers && SDL_getenv("WAYLAND_DISPLAY") == nullptr) {
            error = std::string("the display ") + SDL_getenv("DISPLAY") +
                    " does not answer (set DISPLAY, or run headless with MURUKUNO_HEADLESS=1)";
            return false;
        }
        if (!driverChosen && xAnswers) {
            // SDL's first choice where DISPLAY is set; named, so that a display lost during
            // the start is not followed by a try of the drivers after it, which print
            // complaints of their own.
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        } else if (!driverChosen && !desktopSession) {
            // Outside a desktop session only the console is left to try; this also keeps
            // the other drivers from printing their own complaints.
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "KMSDRM");
        }
        const bool initialised = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        if (!initialised) {
            // SDL's own connection can fail a moment before the kit's shows the loss.
            display_loss::EndIfLost();
            error = desktopSession || driverChosen ? std::string("SDL could not start: ") + SDL_GetError() : noDisplay;
            return false;
        }
        started_ = true;
        // Pads are welcome but not needed: the keyboard alone plays the game.
        padsStarted_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
        // SDL falls back quietly to drivers that show nothing; a game that nobody can see
        // must not run unless that was asked for.
        const std::string_view driver = SDL_GetCurrentVideoDriver() != nullptr ? SDL_GetCurrentVideoDriver() : "";
        if (!driverChosen && (driver == "offscreen" || driver == "dummy")) {
            error = noDisplay;
            return false;
        }
        fullScreen_ = !settings.windowed;
        if (!OpenWindow(settings, error)) return false;
        if (fullScreen_) {
            SDL_ShowCursor(SDL_DISABLE);
        }
        // Shown once, the window it stays: a desktop sees no window come and go, and a
        // window that appears is the game's for good.
        SDL_ShowWindow(window_);
        // Black until the first frame arrives.
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderPresent(renderer_);
        return true;
    }

    void SetTitle(const std::string& utf8Title) override {
        if (window_ != nullptr) {
            SDL_SetWindowTitle(window_, utf8Title.c_str());
        }
    }

    bool PumpEvents(InputState& input) override {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            Handle(event);
        }
        // The game pauses while its window is minimised; a window never seen on screen
        // (as under a bare X server) must not stop it.
        while (!closed_ && !StopSignalled() && shownOnce_ &&
               (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0) {
            if (SDL_WaitEventTimeout(&event, 100) != 0) {
                Handle(event);
            }
        }
        ReadInput(input);
        return !closed_;
    }

    void Present(const FrameView& frame) override {
        if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0) {
            return;
        }
        if ((frame.width != textureWidth_ || frame.height != textureHeight_) &&
            !MakeTexture(frame.width, frame.height)) {
            return;
        }
        SDL_UpdateTexture(texture_, nullptr, frame.pixels, frame.stride * static_cast<int>(sizeof(std::uint16_t)));
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

private:
    // The window, hidden, and a renderer for it. SDL's GL renderers make a window of
    // another kind anew, and falling back from one renderer to the next can too; so the
    // window is made of the kind the first renderer to be tried needs, and only shown
    // once one works.
    bool OpenWindow(const WindowSettings& settings, std::string& error) {
        int width = settings.screenWidth;
        int height = settings.screenHeight;
        Uint32 flags = SDL_WINDOW_HIDDEN;
        if (fullScreen_) {
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
            // Desktop-sized from the start, so the screen is covered even where no window
            // manager carries out the full-screen request.
            SDL_DisplayMode desktop;
            if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
                width = desktop.w;
                height = desktop.h;
            }
        } else {
            width = static_cast<int>(std::lround(settings.screenWidth * settings.scale));
            height = static_cast<int>(std::lround(settings.screenHeight * settings.scale));
        }
        const auto createWindow = [&](Uint32 kind) {
            return SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    std::max(width, 1), std::max(height, 1), flags | kind);
        };
        const GlTrialScope glTrial;
        const Uint32 kind = FirstRendererWindowKind();
        window_ = createWindow(kind);
        // A GL window fails only where no GL library can be loaded: then no GL renderer
        // can work either, and asking them would only make the window anew.
        const bool softwareOnly = window_ == nullptr && kind != 0;
        if (softwareOnly) {
            window_ = createWindow(0);
        }
        if (window_ == nullptr) {
            display_loss::EndIfLost();
            error = std::string("the window could not be opened: ") + SDL_GetError();
            return false;
        }
        SDL_SysWMinfo windowInfo;
        SDL_VERSION(&windowInfo.version);
        if (!display_loss::Connected() && SDL_GetWindowWMInfo(window_, &windowInfo) == SDL_TRUE &&
            windowInfo.subsystem == SDL_SYSWM_X11) {
            display_loss::Watch(windowInfo.info.x11.display);
        }
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        // The software renderer would otherwise draw through a GL renderer of its own (the
        // very thing it stands in for), made on a window made anew for it.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (!softwareOnly) {
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        }
        if (renderer_ == nullptr) {
            renderer_ = SDL_CreateRenderer(window_, RendererIndex("software"), SDL_RENDERER_SOFTWARE);
        }
        if (renderer_ == nullptr || !MakeTexture(settings.screenWidth, settings.screenHeight)) {
            // The GL library meets a dead connection with failures rather than Xlib's errors.
            display_loss::EndIfLost();
            error = std::string("the window could not be drawn on: ") + SDL_GetError();
            return false;
        }
        return true;
    }

    bool MakeTexture(int width, int height) {
        if (texture_ != nullptr) {
            SDL_DestroyTexture(texture_);
        }
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (texture_ == nullptr) {
            textureWidth_ = textureHeight_ = 0;
            return false;
        }
        textureWidth_ = width;
        textureHeight_ = height;
        // The picture keeps its shape; full screen scales by whole steps only, centred on
        // black, so every pixel stays the same size.
        SDL_RenderSetLogicalSize(renderer_, width, height);
        SDL_RenderSetIntegerScale(renderer_, fullScreen_ ? SDL_TRUE : SDL_FALSE);
        return true;
    }

    void Handle(const SDL_Event& event) {
        switch (event.type) {
        case SDL_QUIT:
            closed_ = true;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_SHOWN || event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                shownOnce_ = true;
            } else if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                closed_ = true;
            }
            break;
        case SDL_CONTROLLERDEVICEADDED:
            OpenPad(event.cdevice.which, true);
            break;
        case SDL_JOYDEVICEADDED:
            if (SDL_IsGameController(event.jdevice.which) == SDL_FALSE) {
                OpenPad(event.jdevice.which, false);
            }
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            ClosePad(event.cdevice.which);
            break;
        case SDL_JOYDEVICEREMOVED:
            ClosePad(event.jdevice.which);
            break;
        default:
            break;
        }
    }

    void OpenPad(int deviceIndex, bool asController) {
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
        if (id < 0 || std::any_of(pads_.begin(), pads_.end(), [&](const Pad& pad) { return pad.id == id; })) {
            return;
        }
        Pad pad;
        pad.id = id;
        if (asController) {
            pad.controller = SDL_GameControllerOpen(deviceIndex);
        } else {
            pad.joystick = SDL_JoystickOpen(deviceIndex);
        }
        if (pad.controller != nullptr || pad.joystick != nullptr) {
            pads_.push_back(pad);
        }
    }

    void ClosePad(SDL_JoystickID id) {
        const auto gone = std::find_if(pads_.begin(), pads_.end(), [&](const Pad& pad) { return pad.id == id; });
        if (gone != pads_.end()) {
            gone->Close();
            pads_.erase(gone);
        }
    }

    void ReadInput(InputState& input) const {
        input = InputState{};
        const Uint8* keyboard = SDL_GetKeyboardState(nullptr);
        for (const KeyEntry& key : KeyTable) {
            input.keys[static_cast<std::size_t>(key.directInputCode)] = keyboard[key.scancode] != 0;
        }
        // The pads connected first are pads 1 and 2.
        for (std::size_t pad = 0; pad < input.padBits.size() && pad < pads_.size(); ++pad) {
            input.padBits[pad] = pads_[pad].Bits();
        }
    }

    // First of all, so that it is set before SDL opens the display and undone after SDL has
    // closed it.
    DisplayLossScope displayLoss_;
    bool started_ = false;
    bool padsStarted_ = false;
    bool fullScreen_ = false;
    bool closed_ = false;
    bool shownOnce_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0;
    int textureHeight_ = 0;
    std::vector<Pad> pads_;
};

}  // namespace

std::unique_ptr<Backend> MakeSdlBackend() { return std::make_unique<SdlBackend>(); }

}  // namespace platform
