/*
 * Fills a HeadlessConfig from the environment, checking each variable in turn and stopping at the
 * first bad one with a message that names it. Env treats a set-but-empty variable as unset.
 * ReadCount handles the numeric variables. ReadInputScript loads the script through a descriptor
 * that ReadDescriptor closes on every return, and ParseInputScript then turns the text into steps.
 * IsHeadless is separate: it only looks at MURUKUNO_HEADLESS.
 */
#include "backend/headless_config.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/inspect.h"
#include "platform/win_path.h"

namespace platform {
namespace {

// An empty value counts as absent, so `VAR=` behaves exactly like leaving VAR unset.
const char* Env(const char* name) {
    const char* value = std::getenv(name);
    return (value != nullptr && value[0] != '\0') ? value : nullptr;
}

// An absent variable is no error and leaves `out` untouched. A present one must parse, or `out` is
// left empty and false is returned.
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

// Owns the descriptor for the length of one read, so every early return in ReadInputScript closes
// it. Copying is deleted so the descriptor is never closed twice.
struct ReadDescriptor {
    explicit ReadDescriptor(int opened) : fd(opened) {}
    ReadDescriptor(const ReadDescriptor&) = delete;
    ReadDescriptor& operator=(const ReadDescriptor&) = delete;
    ~ReadDescriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    const int fd;
};

enum class ScriptRead { Read, Unreadable, HoldsNul, TooLong };

// Reads the whole script, but never more than one byte past the bound, so that an endless
// stream (a device, a pipe fed forever) is refused instead of filling the memory. A pipe
// (a script made on the fly) is welcome; a folder cannot be read.
ScriptRead ReadInputScript(const std::filesystem::path& path, std::string& text) {
    const ReadDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (file.fd < 0) {
        return ScriptRead::Unreadable;
    }
    std::array<char, 64 * 1024> chunk;
    while (true) {
        // This caps the total read at MaxInputScriptBytes + 1. For example, with 10 bytes to go
        // before the bound, room is 11. The one extra byte is what lets TooLong tell an over-long
        // stream from a script that is exactly at the bound. Because text never passes the bound +
        // 1, the subtraction cannot wrap.
        const std::size_t room = std::min(chunk.size(), MaxInputScriptBytes + 1 - text.size());
        const ssize_t got = ::read(file.fd, chunk.data(), room);
        // A read cut short by a signal is simply tried again, rather than being reported as an
        // unreadable file.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return ScriptRead::Unreadable;
        }
        if (got == 0) {
            return ScriptRead::Read;
        }
        const auto size = static_cast<std::size_t>(got);
        // Text has no NUL: such a byte means a binary file or a device, refused at once.
        if (std::memchr(chunk.data(), '\0', size) != nullptr) {
            return ScriptRead::HoldsNul;
        }
        text.append(chunk.data(), size);
        if (text.size() > MaxInputScriptBytes) {
            return ScriptRead::TooLong;
        }
    }
}

}  // namespace

bool ReadHeadlessConfig(HeadlessConfig& config, std::string& error) {
    // Starts from defaults, so any variable that is absent keeps its default value.
    config = HeadlessConfig{};
    // Relative paths in these variables are the user's, taken from where the program was
    // started, not from the program's folder that it runs in.
    if (const char* scriptPath = Env("MURUKUNO_INPUT")) {
        std::string text;
        switch (ReadInputScript(FromStartFolder(scriptPath), text)) {
        case ScriptRead::Read:
            break;
        case ScriptRead::Unreadable:
            error = std::string("MURUKUNO_INPUT: cannot read '") + scriptPath + "'";
            return false;
        case ScriptRead::HoldsNul:
            error = std::string("MURUKUNO_INPUT: '") + scriptPath + "' holds a NUL byte: it is no input script";
            return false;
        case ScriptRead::TooLong:
            // The bound is shifted down by 20 bits to give whole MiB, which is 16 here.
            error = std::string("MURUKUNO_INPUT: '") + scriptPath + "' goes on past " +
                    std::to_string(MaxInputScriptBytes >> 20) + " MiB: it is no input script";
            return false;
        }
        if (!ParseInputScript(text, scriptPath, config.script, error)) {
            return false;
        }
    }

    const char* captureDirectory = Env("MURUKUNO_CAPTURE_DIR");
    const char* captureFrames = Env("MURUKUNO_CAPTURE_FRAMES");
    // Setting just one of the two capture variables is refused.
    if ((captureDirectory == nullptr) != (captureFrames == nullptr)) {
        error = "MURUKUNO_CAPTURE_DIR and MURUKUNO_CAPTURE_FRAMES go together";
        return false;
    }
    if (captureFrames != nullptr) {
        config.captureDirectory = FromStartFolder(captureDirectory);
        std::string_view list(captureFrames);
        // Splits on commas. For example, "10,20" first takes "10", then removes the prefix up to
        // and including the comma, then takes "20" and stops at npos. A repeated frame number
        // collapses into one entry in the set.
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
        // Uses the error_code overload, so failure is reported instead of thrown. A directory that
        // already exists is no failure.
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
    // MURUKUNO_TIME is only checked for being a valid count; the value itself is not kept in the
    // config.
    std::optional<std::int64_t> pinnedTime;
    return ReadCount("MURUKUNO_TIME", pinnedTime, error);
}

namespace inspect {

// Only the exact value "1" turns headless mode on; any other value leaves it off.
bool IsHeadless() {
    const char* value = std::getenv("MURUKUNO_HEADLESS");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace inspect
}  // namespace platform
