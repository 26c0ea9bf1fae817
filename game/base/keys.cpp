#include "game/base/keys.h"

#include "platform/kit.h"

CKeyState keys[KeyRecordCount];

namespace {

// DirectInput key codes sampled into records 0 to 23.
constexpr int keyCodes[24] = {
    203, 205, 200, 208,        // Left, Right, Up, Down
    44,  45,  46,              // Z, X, C
    30,  31,  32,              // A, S, D
    8,   9,                    // 7, 8 of the main keyboard
    203, 205, 200, 208,        // the arrows again
    28,  27,                   // Return, right bracket
    2,   3,   4,   5,   6, 7,  // 1 to 6 of the main keyboard
};

constexpr int SpaceCode = 57;
constexpr int JCode = 36;

struct JoypadFeed {
    int bit;
    int pad1Record;
    int pad2Record;
};

constexpr JoypadFeed JoypadFeeds[12] = {
    {JoypadUp, 2, 26}, {JoypadDown, 3, 27}, {JoypadLeft, 0, 24}, {JoypadRight, 1, 25}, {0x10, 4, 28},   {0x20, 5, 29},
    {0x40, 6, 30},     {0x80, 7, 31},       {0x100, 8, 32},      {0x200, 9, 33},       {0x400, 10, 34}, {0x800, 11, 35},
};

}  // namespace

void UpdateKeys() {
    for (CKeyState& key : keys) key.down = 0;
    for (int record = 0; record < 24; ++record) {
        if (IsKeyDown(keyCodes[record]) != 0) keys[record].down = 1;
    }
    if (IsKeyDown(SpaceCode) != 0) keys[KeyAction].down = 1;
    if (IsKeyDown(JCode) != 0) keys[28].down = 1;
    const int pad1 = GetJoypadBits(1);
    const int pad2 = GetJoypadBits(2);
    for (const JoypadFeed& feed : JoypadFeeds) {
        if ((pad1 & feed.bit) != 0) keys[feed.pad1Record].down = 1;
        if ((pad2 & feed.bit) != 0) keys[feed.pad2Record].down = 1;
    }
    for (CKeyState& key : keys) {
        key.pressed = 0;
        key.released = 0;
        if (key.down != 0) {
            if (key.wasDown == 0) key.pressed = 1;
            key.wasDown = 1;
        } else {
            if (key.wasDown != 0) key.released = 1;
            key.wasDown = 0;
        }
    }
}
