/*
 * Turns an input script into a list of InputSteps. Each line holds a frame number and then key
 * names, and a '#' starts a comment. A key name is either a keyboard name from KeyTable, stored as
 * its DirectInput code, or PAD1_/PAD2_ followed by a pad name, stored as a bit of that pad. Frame
 * numbers must rise strictly from line to line. The first bad line stops the parse with a
 * "source:line: " message, and steps then holds the lines read before it.
 */
#include <sstream>
#include <string>

#include "backend/headless_config.h"
#include "input/key_table.h"
#include "platform/kit.h"

namespace platform {
namespace {

struct PadName {
    std::string_view name;
    int bit;
};

// B1 to B8 are successive bits upward from JoypadButton1, so PAD2_B3 sets JoypadButton1 << 2 in
// padBits[1].
constexpr PadName PadNames[] = {
    {"DOWN", JoypadDown},       {"LEFT", JoypadLeft},       {"RIGHT", JoypadRight},     {"UP", JoypadUp},
    {"B1", JoypadButton1},      {"B2", JoypadButton1 << 1}, {"B3", JoypadButton1 << 2}, {"B4", JoypadButton1 << 3},
    {"B5", JoypadButton1 << 4}, {"B6", JoypadButton1 << 5}, {"B7", JoypadButton1 << 6}, {"B8", JoypadButton1 << 7},
};

// Applies one key name to the step; false when there is no such key.
bool AddKey(std::string_view word, InputStep& step) {
    for (const KeyEntry& key : KeyTable) {
        if (word == key.scriptName) {
            step.keys.push_back(key.directInputCode);
            return true;
        }
    }
    for (int pad = 0; pad < 2; ++pad) {
        const std::string prefix = "PAD" + std::to_string(pad + 1) + "_";
        // substr clamps a short word, so "PAD" simply fails to match instead of throwing.
        if (word.substr(0, prefix.size()) != prefix) {
            continue;
        }
        for (const PadName& bit : PadNames) {
            if (word.substr(prefix.size()) == bit.name) {
                step.padBits[static_cast<std::size_t>(pad)] |= bit.bit;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

std::optional<std::int64_t> ParseCount(std::string_view text) {
    // With at most 18 digits the value stays below 10^18, well inside int64. There is no sign, and
    // leading zeros pass: "007" is 7.
    if (text.empty() || text.size() > 18) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

bool ParseInputScript(std::string_view text, const std::string& sourceName, std::vector<InputStep>& steps,
                      std::string& error) {
    steps.clear();
    int lineNumber = 0;
    // Line by line over the text itself: a script can be megabytes long, and a copy of it
    // in a stream would double that.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string line(text.substr(0, end));
        // A last line with no newline takes the rest of the text. A '\r' left by CRLF endings is
        // whitespace to the word reads below.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        const auto where = [&] { return sourceName + ":" + std::to_string(lineNumber) + ": "; };
        if (const std::size_t comment = line.find('#'); comment != std::string::npos) {
            line.erase(comment);
        }
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) {
            continue;  // blank or comment only
        }
        InputStep step;
        const std::optional<std::int64_t> pass = ParseCount(word);
        if (!pass) {
            error = where() + "'" + word + "' is not a frame number";
            return false;
        }
        // Steps must come strictly after one another, so a repeated frame is refused as well as a
        // smaller one.
        if (!steps.empty() && *pass <= steps.back().pass) {
            error = where() + "frame " + word + " does not come after frame " + std::to_string(steps.back().pass);
            return false;
        }
        step.pass = *pass;
        while (words >> word) {
            if (!AddKey(word, step)) {
                error = where() + "unknown key '" + word + "'";
                return false;
            }
        }
        steps.push_back(std::move(step));
    }
    return true;
}

}  // namespace platform
