// Read-only views into the kit's state and headless input controls, for tests and tools.
// The game itself never includes this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::inspect {

// Pictures and sounds currently alive (loaded, created or derived, and not yet deleted).
int LiveGraphicCount();
int LiveSoundCount();

// The RGB565 value at (x, y) of a picture or of BackScreen; -1 outside it or for a bad handle.
int ReadPixel(int handle, int x, int y);
int GraphicWidth(int handle);   // -1 for a bad handle
int GraphicHeight(int handle);  // -1 for a bad handle

// Headless input: what IsKeyDown and GetJoypadBits report until changed again.
void SetKeyDown(int directInputKeyCode, bool down);
void SetJoypadBits(int padNumber, int bits);

// Headless clock: advances the virtual clock (Sleep does the same).
void AdvanceClock(int milliseconds);

// The screen settings recorded by ChangeWindowMode, SetWindowScale and SetScreenMode
// for the next start, and a way back to the kit's defaults (full screen, scale 1,
// 640x480) so that a test sees only the calls it made.
struct ScreenSettings {
    bool windowed;
    double scale;
    int width;
    int height;
};
ScreenSettings RecordedScreenSettings();
void ResetScreenSettings();

// True when the kit runs headless (MURUKUNO_HEADLESS=1).
bool IsHeadless();

// Plain-file readers currently open (OpenDiskFile without its CloseDiskFile).
int LiveDiskFileCount();

// KitAlloc: the next `successfulAllocations` calls succeed, every later one returns null,
// until called again; a negative count lets every allocation succeed again.
void FailAllocationsAfter(int successfulAllocations);
// Blocks from KitAlloc not yet given back with KitFree.
int LiveAllocationCount();

// Every text handed to KitLog since the last call, in order, whether or not the log
// file is on.
std::vector<std::string> TakeKitLog();

}  // namespace platform::inspect
