#pragma once

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "synth.h"

namespace datagen {

// A fault in a score file; what() reads "file:line: message".
class ScoreError : public std::runtime_error {
public:
    ScoreError(const std::string& file, int line, const std::string& message);
};

enum class Instrument { Square, Triangle, Drums };

struct Voice {
    std::string name;
    Instrument instrument = Instrument::Square;
    double duty = 0.5;
    double volume = 0.2;
};

// One step of a voice: a new note (or drum), a held note, or silence.
struct Step {
    enum Kind { Rest, Hold, Note } kind = Rest;
    int midi = 0;  // for drums: 'k' kick, 's' snare, 'h' closed hat, 'o' open hat
};

// A chiptune kept as text:
//
//   # comment
//   tempo 150                       beats a minute
//   steps 4                         steps a beat
//   voice lead square 0.25 0.22     name, instrument, duty, volume
//   voice bass triangle 0 0.35
//   voice drums drums 0 0.30
//   pattern A
//   lead  C5 - E5 . G5 - - .        a note starts, '-' holds it, '.' is silence
//   drums k . h . s . h .           k kick, s snare, h closed hat, o open hat
//   end
//   play A A B A                    the loop, in pattern order
//
// A voice may have several lines in one pattern; they follow one another.
// Every voice that a pattern names must have the same number of steps.
struct Score {
    double tempo = 120.0;
    int stepsPerBeat = 4;
    std::vector<Voice> voices;
    std::map<std::string, std::map<std::string, std::vector<Step>>> patterns;
    std::map<std::string, int> patternLength;
    std::vector<std::string> order;

    static Score parse(std::string_view text, const std::string& fileName);
    static Score load(const std::filesystem::path& path);

    double secondsPerStep() const { return 60.0 / tempo / stepsPerBeat; }
    int totalSteps() const;
};

// Renders the whole loop; the tails of notes that ring past the end are folded
// back onto the start, so the last sample runs on into the first.
Pcm renderScore(const Score& score, int sampleRate);

}  // namespace datagen
