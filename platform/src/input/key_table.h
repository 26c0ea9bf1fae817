// Input: the keyboard and the first two pads through SDL, or an input script when headless.
// The keys that IsKeyDown reports: the DirectInput code callers ask by, the SDL scancode
// that the window reports, and the name an input script holds the key by. One table, so
// that every key a player can press can also be scripted.
#pragma once

#include <SDL_scancode.h>

#include <string_view>

namespace platform {

struct KeyEntry {
    std::string_view scriptName;
    int directInputCode;
    SDL_Scancode scancode;
};

inline constexpr KeyEntry KeyTable[] = {
    {"ESCAPE", 0x01, SDL_SCANCODE_ESCAPE}, {"1", 0x02, SDL_SCANCODE_1},
    {"2", 0x03, SDL_SCANCODE_2},           {"3", 0x04, SDL_SCANCODE_3},
    {"4", 0x05, SDL_SCANCODE_4},           {"5", 0x06, SDL_SCANCODE_5},
    {"6", 0x07, SDL_SCANCODE_6},           {"7", 0x08, SDL_SCANCODE_7},
    {"8", 0x09, SDL_SCANCODE_8},           {"RBRACKET", 0x1B, SDL_SCANCODE_RIGHTBRACKET},
    {"RETURN", 0x1C, SDL_SCANCODE_RETURN}, {"A", 0x1E, SDL_SCANCODE_A},
    {"S", 0x1F, SDL_SCANCODE_S},           {"D", 0x20, SDL_SCANCODE_D},
    {"J", 0x24, SDL_SCANCODE_J},           {"Z", 0x2C, SDL_SCANCODE_Z},
    {"X", 0x2D, SDL_SCANCODE_X},           {"C", 0x2E, SDL_SCANCODE_C},
    {"SPACE", 0x39, SDL_SCANCODE_SPACE},   {"UP", 0xC8, SDL_SCANCODE_UP},
    {"LEFT", 0xCB, SDL_SCANCODE_LEFT},     {"RIGHT", 0xCD, SDL_SCANCODE_RIGHT},
    {"DOWN", 0xD0, SDL_SCANCODE_DOWN},
};

}  // namespace platform
