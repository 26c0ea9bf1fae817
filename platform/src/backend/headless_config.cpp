#include "backend/headless_config.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/inspect.h"
#include "platform/win_path.h"

namespace platform {
namespace {

const char* Env(const char* name) {
    const char* value = std::getenv(name);
    return (value != nullptr && value[0] != '\0') ? value : nullptr;
}

bool ReadCount(const char* name, std::optional<std::int64_t>& out, std::string& error) {
    const char* text = Env(name);
    if (text == nullptr) {
        return true;
    }
    out = ParseCount(text);
    if (!out) {
        error = std::string(name) + ": '" + text + "' is not a whole number";
        return false;
    }
    return true;
}

}  // namespace

bool ReadHeadlessConfig(HeadlessConfig& config, std::string& error) {
    config = HeadlessConfig{};
    // Relative paths in these variables are the user's, taken from where the program was
    // started, not from the program's folder that it runs in.
    if (const char* scriptPath = Env("MURUKUNO_INPUT")) {
        // A folder opens as an empty stream; a pipe (a script made on the fly) is welcome.
        const std::filesystem::path script = FromStartFolder(scriptPath);
        std::error_code noStatus;
        std::ifstream in;
        if (!std::filesystem::is_directory(script, noStatus)) {
            in.open(script, std::ios::binary);
        }
        if (!in.is_open()) {
            error = std::string("MURUKUNO_INPUT: cannot read '") + scriptPath + "'";
            return false;
        }
        std::ostringstream text;
        text << in.rdbuf();
        if (in.bad()) {
            error = std::string("MURUKUNO_INPUT: cannot read '") + scriptPath + "'";
            return false;
        }
        if (!ParseInputScript(text.str(), scriptPath, config.script, error)) {
            return false;
        }
    }

    const char* captureDirectory = Env("MURUKUNO_CAPTURE_DIR");
    const char* captureFrames = Env("MURUKUNO_CAPTURE_FRAMES");
    if ((captureDirectory == nullptr) != (captureFrames == nullptr)) {
        error = "MURUKUNO_CAPTURE_DIR and MURUKUNO_CAPTURE_FRAMES go together";
        return false;
    }
    if (captureFrames != nullptr) {
        config.captureDirectory = FromStartFolder(captureDirectory);
        std::string_view list(captureFrames);
        while (true) {
            const std::size_t comma = list.find(',');
            const std::string_view item = list.substr(0, comma);
            const std::optional<std::int64_t> frame = ParseCount(item);
            if (!frame) {
                error = "MURUKUNO_CAPTURE_FRAMES: '" + std::string(item) + "' is not a frame number";
                return false;
            }
            config.captureFrames.insert(*frame);
            if (comma == std::string_view::npos) {
                break;
            }
            list.remove_prefix(comma + 1);
        }
        std::error_code failed;
        std::filesystem::create_directories(config.captureDirectory, failed);
        if (failed) {
            error = "MURUKUNO_CAPTURE_DIR: cannot create '" + config.captureDirectory.string() + "'";
            return false;
        }
    }

    if (const char* audioCapture = Env("MURUKUNO_AUDIO_CAPTURE")) {
        config.audioCapture = FromStartFolder(audioCapture);
    }
    if (!ReadCount("MURUKUNO_EXIT_FRAME", config.exitFrame, error) ||
        !ReadCount("MURUKUNO_CLOCK_START", config.clockStart, error)) {
        return false;
    }
    std::optional<std::int64_t> pinnedTime;
    return ReadCount("MURUKUNO_TIME", pinnedTime, error);
}

namespace inspect {

bool IsHeadless() {
    const char* value = std::getenv("MURUKUNO_HEADLESS");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace inspect
}  // namespace platform
