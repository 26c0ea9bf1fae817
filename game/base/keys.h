// The key records: sampled once a frame, read by record number everywhere else.
#pragma once

#include <cstdint>

struct CKeyState {
    std::uint8_t down;      // held in this frame
    std::uint8_t pressed;   // down now, up in the previous frame
    std::uint8_t released;  // up now, down in the previous frame
    std::uint8_t wasDown;   // down in the previous frame (equal to down once sampled)
};

inline constexpr int KeyRecordCount = 36;
extern CKeyState keys[KeyRecordCount];

// Record numbers that the game and the mini-game read.
enum KeyRecord : int {
    KeyLeft = 0,
    KeyRight = 1,
    KeyUp = 2,
    KeyDown = 3,
    KeyAction = 4,  // Z, Space, joypad button 1
    KeyX = 5,
    KeyC = 6,
    KeyA = 7,
    KeyS = 8,
    KeyD = 9,
    Key7 = 10,
    Key8 = 11,
};

// Samples the keyboard and both joypads into the records.
void UpdateKeys();
