// Start-up, the main loop with its 20 ms pacing, and shut-down.
#pragma once

#include <cstdint>

extern std::int32_t screenMode;  // 0 window 2x, 1 640x480 window, 2 window 1x, 3 full screen
extern int offscreenGraph;

// The entry function: returns -1 when the kit cannot start; on every other path the
// process ends inside ShutdownAndExit, with 1 when the start failed or the score was not
// saved.
int WinMain();
void ReadScreenConfig();
// Records the window and screen settings that screenMode chooses, before the kit starts.
void ApplyScreenSettings();
std::int32_t InitGame();  // 1 ready, 0 a picture sheet or music file failed to load
void UpdateFrame();
void DrawFrame();
bool ShutdownGame();  // false when the score was not saved
[[noreturn]] void ShutdownAndExit(int exitCode = 0);

// The main loop on its own, from the first pass to the pass that ends it; WinMain runs it
// between start-up and shut-down. Tests drive it directly.
void RunMainLoop();
