// What a headless run takes from its environment: the input script, the frames to
// capture and the frame at which to stop.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// From `pass` of the main loop on, exactly these keys and pad bits are held.
struct InputStep {
    std::int64_t pass = 0;
    std::vector<int> keys;  // DirectInput key codes
    std::array<int, 2> padBits{};
};

struct HeadlessConfig {
    std::vector<InputStep> script;  // in the order of their passes
    std::filesystem::path captureDirectory;
    std::set<std::int64_t> captureFrames;
    std::optional<std::int64_t> exitFrame;
    std::filesystem::path audioCapture;      // empty: no sound capture
    std::optional<std::int64_t> clockStart;  // the virtual clock's first reading in ms
};

// An input script longer than this is refused: a real one is a few kilobytes.
inline constexpr std::size_t MaxInputScriptBytes = 16 << 20;

// Lines "PASS KEY..."; "#" starts a comment. false on a bad line, with `error` naming
// `sourceName` and the line.
bool ParseInputScript(std::string_view text, const std::string& sourceName, std::vector<InputStep>& steps,
                      std::string& error);

// Reads MURUKUNO_INPUT, MURUKUNO_CAPTURE_DIR, MURUKUNO_CAPTURE_FRAMES, MURUKUNO_EXIT_FRAME,
// MURUKUNO_AUDIO_CAPTURE, MURUKUNO_CLOCK_START and checks MURUKUNO_TIME. false with `error` on the first mistake.
bool ReadHeadlessConfig(HeadlessConfig& config, std::string& error);

// A whole non-negative decimal number, or nothing.
std::optional<std::int64_t> ParseCount(std::string_view text);

}  // namespace platform
