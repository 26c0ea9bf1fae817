/*
 * Turns a text score into a looped chiptune: Score::parse reads it line by line into voices,
 * patterns with checked lengths and a play order, and renderScore flattens that order for each
 * voice, adds every note or drum hit into one buffer of the loop's length, and levels the mix to
 * the music target before making 16-bit samples. Notes and hits running past the loop's end wrap
 * onto its start, so the track repeats without a seam. Parsing stops at the first fault with a
 * ScoreError naming file and line.
 */
#include "music.h"

#include "loudness.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace datagen {

namespace {

std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    // Blanks are space, tab and carriage return, so CRLF line ends split the same as LF ones.
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r')) ++i;
        const std::size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '\r') ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

template <typename T>
bool toNumber(std::string_view s, T& value) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole word must be the number: "12x" or an empty word fails.
    return ec == std::errc{} && end == s.data() + s.size();
}

// "C4", "F#5", "Bb2" to a MIDI note number; -1 when it is not a note.
int parseNote(std::string_view s) {
    // Semitones above C for each letter; the octave adds (octave + 1) × 12, so C4 is 60, F#5 is 5
    // + 1 + 72 = 78 and Bb2 is 11 − 1 + 36 = 46.
    static constexpr int Semitones[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (s.size() < 2 || s[0] < 'A' || s[0] > 'G') return -1;
    int midi = Semitones[s[0] - 'A'];
    std::size_t i = 1;
    if (s[i] == '#') {
        ++midi;
        ++i;
    } else if (s[i] == 'b') {
        --midi;
        ++i;
    }
    int octave = 0;
    // Octaves run 0 to 8; a letter with only an accidental, as in "C#", has no octave and fails.
    if (i >= s.size() || !toNumber(s.substr(i), octave) || octave < 0 || octave > 8) return -1;
    return midi + (octave + 1) * 12;
}

}  // namespace

ScoreError::ScoreError(const std::string& file, int line, const std::string& message)
    : std::runtime_error(file + ":" + std::to_string(line) + ": " + message) {}

// Uses at, so a name in order with no recorded length throws std::out_of_range; parse lets only
// finished patterns into order.
int Score::totalSteps() const {
    int total = 0;
    for (const auto& name : order) total += patternLength.at(name);
    return total;
}

Score Score::parse(std::string_view text, const std::string& fileName) {
    Score score;
    std::string pattern;
    int lineNo = 0;
    // The <= bound and the break on a missing newline read a last line without a trailing newline
    // exactly once; an empty text gives one empty line and then "nothing to play".
    for (std::size_t pos = 0; pos <= text.size();) {
        const std::size_t nl = text.find('\n', pos);
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        // A comment starts with '#' at the start of a line or after a blank;
        // inside a word it is a sharp (F#4).
        for (std::size_t h = line.find('#'); h != std::string_view::npos; h = line.find('#', h + 1)) {
            if (h == 0 || line[h - 1] == ' ' || line[h - 1] == '\t') {
                line = line.substr(0, h);
                break;
            }
        }
        const auto w = words(line);
        if (w.empty()) {
            if (nl == std::string_view::npos) break;
            continue;
        }
        const auto fail = [&](const std::string& message) { return ScoreError(fileName, lineNo, message); };

        if (w[0] == "tempo") {
            // Tempo and steps may appear anywhere and more than once; the last value read holds
            // for the whole score.
            if (w.size() != 2 || !toNumber(w[1], score.tempo) || score.tempo <= 0) throw fail("expected: tempo BPM");
        } else if (w[0] == "steps") {
            if (w.size() != 2 || !toNumber(w[1], score.stepsPerBeat) || score.stepsPerBeat <= 0)
                throw fail("expected: steps N");
        } else if (w[0] == "voice") {
            Voice v;
            if (w.size() != 5 || !toNumber(w[3], v.duty) || !toNumber(w[4], v.volume))
                throw fail("expected: voice NAME square|triangle|drums DUTY VOLUME");
            v.name = std::string(w[1]);
            if (w[2] == "square")
                v.instrument = Instrument::Square;
            else if (w[2] == "triangle")
                v.instrument = Instrument::Triangle;
            else if (w[2] == "drums")
                v.instrument = Instrument::Drums;
            else
                throw fail("unknown instrument " + std::string(w[2]));
            score.voices.push_back(v);
        } else if (w[0] == "pattern") {
            if (w.size() != 2) throw fail("expected: pattern NAME");
            if (!pattern.empty()) throw fail("pattern " + pattern + " has no end");
            pattern = std::string(w[1]);
            if (score.patterns.count(pattern) != 0) throw fail("pattern defined twice: " + pattern);
            // Creates the pattern's empty voice map so the duplicate check and end see it before
            // any voice line.
            score.patterns[pattern];
        } else if (w[0] == "end") {
            if (pattern.empty()) throw fail("end outside a pattern");
            int length = -1;
            // All voice lines of the pattern must agree in length; a pattern with no voice lines
            // leaves length at -1 and, like a voice line with no steps, is rejected as empty.
            for (const auto& [voice, steps] : score.patterns[pattern]) {
                const int n = static_cast<int>(steps.size());
                if (length >= 0 && n != length) {
                    throw fail("voices of pattern " + pattern + " differ in length (" + std::to_string(length) +
                               " and " + std::to_string(n) + " steps, " + voice + ")");
                }
                length = n;
            }
            if (length <= 0) throw fail("pattern " + pattern + " is empty");
            score.patternLength[pattern] = length;
            pattern.clear();
        } else if (w[0] == "play") {
            for (std::size_t i = 1; i < w.size(); ++i) {
                const std::string name(w[i]);
                // Only patterns already closed with end may be played, so a play line cannot name
                // one defined further down.
                if (score.patternLength.count(name) == 0) throw fail("no finished pattern " + name);
                score.order.push_back(name);
            }
        } else {
            if (pattern.empty()) throw fail("unrecognised line");
            // The first voice declared with that name is used; a voice must be declared before a
            // pattern line names it.
            const auto voice =
                std::find_if(score.voices.begin(), score.voices.end(), [&](const Voice& v) { return v.name == w[0]; });
            if (voice == score.voices.end()) throw fail("no voice " + std::string(w[0]));
            auto& steps = score.patterns[pattern][voice->name];
            for (std::size_t i = 1; i < w.size(); ++i) {
                const std::string_view token = w[i];
                Step step;
                if (token == ".") {
                    step.kind = Step::Rest;
                } else if (token == "-") {
                    step.kind = Step::Hold;
                } else if (voice->instrument == Instrument::Drums) {
                    if (token.size() != 1 || std::string_view("ksho").find(token[0]) == std::string_view::npos)
                        throw fail("unknown drum " + std::string(token));
                    // A drum step keeps its letter's character code in midi.
                    step = {Step::Note, token[0]};
                } else {
                    const int midi = parseNote(token);
                    if (midi < 0) throw fail("not a note: " + std::string(token));
                    step = {Step::Note, midi};
                }
                steps.push_back(step);
            }
        }
        if (nl == std::string_view::npos) break;
    }
    // Errors found at the end of the text carry the number of the last line read.
    if (!pattern.empty()) throw ScoreError(fileName, lineNo, "pattern " + pattern + " has no end");
    if (score.order.empty()) throw ScoreError(fileName, lineNo, "nothing to play");
    return score;
}

Score Score::load(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScoreError(path.string(), 0, "cannot open");
    std::ostringstream text;
    text << in.rdbuf();
    // Only the file name, not the whole path, appears in parse errors.
    return parse(text.str(), path.filename().string());
}

namespace {

struct NoteEvent {
    std::size_t start = 0;   // first sample
    std::size_t length = 0;  // samples until release
    int midi = 0;
};

// Adds one note into a circular buffer so that tails wrap to the start.
void addTone(std::vector<double>& out, const Voice& voice, const NoteEvent& e, int rate) {
    Oscillator osc(rate);
    const double f = noteFrequency(e.midi);
    // At 44,100 Hz the attack is 176 samples and the release 882 for triangles or 1323 for
    // squares, added after the note's length.
    const auto attack = static_cast<std::size_t>(rate * 0.004);
    const auto release = static_cast<std::size_t>(rate * (voice.instrument == Instrument::Triangle ? 0.02 : 0.03));
    const std::size_t total = e.length + release;
    const Wave wave = voice.instrument == Instrument::Square ? Wave::Square : Wave::Triangle;
    const double vibratoDelay = 0.18 * rate;
    for (std::size_t i = 0; i < total; ++i) {
        double env;
        if (i < attack) {
            env = static_cast<double>(i) / static_cast<double>(attack);
        } else if (i < e.length) {
            // Squares decay a little towards a sustain level: plucky, not organ-like.
            const double t = static_cast<double>(i - attack) / rate;
            env = voice.instrument == Instrument::Square ? 0.7 + 0.3 * std::exp(-t * 8.0) : 1.0;
        } else {
            // The release starts from the level the sustain had reached at the note's end, so the
            // envelope has no jump: for squares 0.7 + 0.3·e^(−8t).
            const double held = voice.instrument == Instrument::Square
                                    ? 0.7 + 0.3 * std::exp(-static_cast<double>(e.length - attack) / rate * 8.0)
                                    : 1.0;
            env = held * (1.0 - static_cast<double>(i - e.length) / static_cast<double>(release));
        }
        double freq = f;
        // Squares only, after 0.18 s: the pitch wavers by ±0.4% at 5.5 Hz.
        if (voice.instrument == Instrument::Square && static_cast<double>(i) > vibratoDelay) {
            freq *= 1.0 + 0.004 * std::sin(2.0 * 3.14159265358979 * 5.5 * static_cast<double>(i) / rate);
        }
        // Each note adds into the mix, so overlapping notes and voices sum without limiting;
        // levelling is done once on the whole mix.
        out[(e.start + i) % out.size()] += voice.volume * env * osc.next(wave, freq, voice.duty);
    }
}

void addDrum(std::vector<double>& out, const Voice& voice, std::size_t start, char drum, int rate) {
    Oscillator noise(rate);
    Oscillator body(rate);
    double seconds = 0.05;
    switch (drum) {
    case 'k':
        seconds = 0.14;
        break;
    case 's':
        seconds = 0.13;
        break;
    case 'h':
        seconds = 0.035;
        break;
    case 'o':
        seconds = 0.16;
        break;
    default:
        break;
    }
    const auto n = static_cast<std::size_t>(seconds * rate);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(n);
        // A millisecond's rise: a hit that jumps from silence clicks, at the loop's seam too.
        const double attack = std::min(1.0, static_cast<double>(i) / (rate * 0.001));
        // After the rise the level falls as (1 − t)², reaching zero at the hit's end.
        const double decay = attack * (1.0 - t) * (1.0 - t);
        double v = 0.0;
        if (drum == 'k') {
            // The kick's pitch sweeps from 140 Hz down to 45 Hz along an exponential: halfway
            // through it is about 79 Hz.
            v = body.next(Wave::Sine, 140.0 * std::pow(45.0 / 140.0, t), 0.5) * decay * 1.3;
        } else if (drum == 's') {
            // The snare mixes noise with a triangle falling from 190 to 130 Hz.
            v = 0.8 * noise.next(Wave::Noise, 1200.0) * decay +
                0.4 * body.next(Wave::Triangle, 190.0 - 60.0 * t) * decay;
        } else {
            // Both hats are the same noise; the open hat differs only in lasting 0.16 s against
            // 0.035 s.
            v = 0.45 * noise.next(Wave::Noise, 3500.0) * decay;
        }
        out[(start + i) % out.size()] += voice.volume * v;
    }
}

}  // namespace

Pcm renderScore(const Score& score, int sampleRate) {
    // A step may be a fractional number of samples: at tempo 150 and 4 steps a beat a step is 0.1
    // s, 4410 samples at 44,100 Hz.
    const double stepSamples = score.secondsPerStep() * sampleRate;
    const auto totalSamples = static_cast<std::size_t>(std::lround(score.totalSteps() * stepSamples));
    std::vector<double> mix(totalSamples, 0.0);
    // Positions are rounded from the exact product each time, so rounding errors do not add up
    // along the loop.
    const auto sampleAt = [&](int step) { return static_cast<std::size_t>(std::lround(step * stepSamples)); };

    for (const Voice& voice : score.voices) {
        // Flatten the loop for this voice; a pattern that leaves it out is silence.
        std::vector<Step> steps;
        for (const auto& name : score.order) {
            const auto& voices = score.patterns.at(name);
            const auto found = voices.find(voice.name);
            if (found != voices.end()) {
                steps.insert(steps.end(), found->second.begin(), found->second.end());
            } else {
                steps.insert(steps.end(), static_cast<std::size_t>(score.patternLength.at(name)), Step{});
            }
        }
        for (int i = 0; i < static_cast<int>(steps.size()); ++i) {
            const Step& s = steps[static_cast<std::size_t>(i)];
            // Hold steps only extend a preceding note; a hold after a rest, or at the start of the
            // loop, sounds nothing.
            if (s.kind != Step::Note) continue;
            if (voice.instrument == Instrument::Drums) {
                addDrum(mix, voice, sampleAt(i), static_cast<char>(s.midi), sampleRate);
                continue;
            }
            // The note runs over every following Hold step: C5 - - gives a note three steps long.
            int last = i + 1;
            while (last < static_cast<int>(steps.size()) && steps[static_cast<std::size_t>(last)].kind == Step::Hold)
                ++last;
            NoteEvent e{sampleAt(i), sampleAt(last) - sampleAt(i), s.midi};
            // A short gap before the next note keeps repeated notes distinct.
            e.length -= std::min(e.length / 8, static_cast<std::size_t>(sampleRate * 0.012));
            addTone(mix, voice, e, sampleRate);
        }
    }
    Pcm pcm;
    pcm.sampleRate = sampleRate;
    // Every track at the same loudness (not the same peak), well under the effects.
    pcm.samples = quantise(mix, levellingGain(mix, sampleRate, {LevelTarget::By::Median, MusicDb}));
    return pcm;
}

}  // namespace datagen
