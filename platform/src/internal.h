// Seams between the pieces of the kit. Nothing outside platform/ includes this.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shift_jis.h"

namespace platform {

// --- files (file_layer.cpp) -------------------------------------------------------------
// Reads a whole data file through the file-access table in force (so archives work).
std::optional<std::vector<std::uint8_t>> LoadDataFile(const char* path);
void InstallFileLayer();   // at InitializeSystem: reset the archive layer, install its table
void ShutdownFileLayer();  // at ShutDownSystem: back to the start directory, close archives
// The game's own settings files: a stream over a copy of the file, or nullptr when it is
// missing, not a regular file or longer than `limit` bytes (safe_write.cpp).
std::FILE* OpenBoundedCopy(const std::string& hostPath, std::size_t limit);
constexpr std::size_t kGameFileLimit = 1 << 20;

// --- the end of a run (system.cpp) -----------------------------------------------------------
// True once SIGINT, SIGTERM or SIGHUP asked the game to end; ProcessMessage then reports
// the window closed, so the game ends the way it does when its window closes.
bool StopSignalled();
// The display is gone: one line, the game's abrupt-end handler, exit code 1, nothing else.
[[noreturn]] void EndAtOnce(const char* why);

// --- the program's folder (program_folder.cpp) ---------------------------------------------
struct ProgramFolder {
    std::string hostPath;  // absolute, symlinks unresolved; empty when unknown
    bool current = false;  // the process's current directory is this folder
};
// null until EnterProgramFolder succeeded.
const ProgramFolder* EnteredProgramFolder();
void SetProgramFolderCurrent(bool current);

// --- clock (clock.cpp) -----------------------------------------------------------------
// Sets the headless clock's reading; GetMilliseconds gives its low 32 bits.
void SetVirtualClock(std::int64_t milliseconds);

// --- text encoding (encoding.cpp) ---------------------------------------------------------
// Shift-JIS (CP932) <-> UTF-8. std::nullopt when the bytes do not convert.
std::optional<std::string> SjisToUtf8(std::string_view sjis);
std::optional<std::string> Utf8ToSjis(std::string_view utf8);

// --- kit log (memory_and_log.cpp) ----------------------------------------------------------
// KitLog writes into <directory>/Log.txt between these two calls while the log is on.
void BeginLogSession(const std::filesystem::path& directory);
void EndLogSession();

// --- pictures (graphics.cpp) ------------------------------------------------------------
struct FrameView {
    const std::uint16_t* pixels;  // RGB565
    int width;
    int height;
    int stride;  // in pixels
};
void InitGraphics(int screenWidth, int screenHeight);  // creates BackScreen, frees old pictures
void ShutdownGraphics();
FrameView BackScreenView();
// Writes an RGB565 frame as a 24-bit PNG. false on any failure.
bool WritePngRgb565(const std::string& path, const FrameView& frame);

// --- text (text.cpp) ---------------------------------------------------------------------
void ShutdownText();

// --- sound (sound.cpp) -------------------------------------------------------------------
// Opens the audio device, or the silent sink when headless or when no device opens.
void InitSound(bool headless);
// Headless: sends the mix to a WAV file instead, one pass at a time. false, with the
// reason in error, when the file cannot be written.
bool CaptureSound(const std::filesystem::path& file, std::string& error);
// The main loop went once round.
void EndSoundPass();
void ShutdownSound();

}  // namespace platform
