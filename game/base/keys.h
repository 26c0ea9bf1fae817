// The key records: sampled once a frame, read by record number everywhere else.
#pragma once

#include <cstdint>

struct CKeyState {
    std::uint8_t down;      // held in this frame
    std::uint8_t pressed;   // down now, up in the previous frame
    std::uint8_t released;  // up now, down in the previous frame
    std::uint8_t wasDown;   // down in the previous frame (equal to down once sampled)
};

inline constexpr int kKeyRecordCount = 36;
extern CKeyState keys[kKeyRecordCount];

// Record numbers that the game and the mini-game read.
enum KeyRecord : int {
    kKeyLeft = 0,
    kKeyRight = 1,
    kKeyUp = 2,
    kKeyDown = 3,
    kKeyAction = 4,  // Z, Space, joypad button 1
    kKeyX = 5,
    kKeyC = 6,
    kKeyA = 7,
    kKeyS = 8,
    kKeyD = 9,
    kKey7 = 10,
    kKey8 = 11,
};

// Samples the keyboard and both joypads into the records.
void UpdateKeys();
