#pragma once

#include <cstdint>
#include <vector>

#include "loudness.h"
#include "writers.h"

namespace datagen {

enum class Wave { Square, Triangle, Sine, Noise };

// Band-limited square, triangle, sine and a 15-bit LFSR noise, all deterministic.
class Oscillator {
public:
    explicit Oscillator(int sampleRate) : sampleRate_(sampleRate) {}
    // One sample in -1..1 at the given frequency (for noise: the shift rate / 16).
    double next(Wave wave, double frequency, double duty = 0.5);

private:
    int sampleRate_;
    double phase_ = 0.0;
    double noisePhase_ = 0.0;
    std::uint16_t lfsr_ = 1;
    double noiseValue_ = 1.0;
};

// A stretch of one sound: frequency and volume glide linearly from start to end.
struct Segment {
    Wave wave = Wave::Square;
    double seconds = 0.1;
    double freqStart = 440.0;
    double freqEnd = 440.0;
    double volStart = 0.5;
    double volEnd = 0.5;
    double duty = 0.5;
};

// Segments that follow one another; layers of an effect sound together.
using Layer = std::vector<Segment>;

// Mixes the layers, takes out any DC, fades both ends and levels the result so that its
// loudest 50 ms as heard in the game sit at loudestDb (or lower, if the peak would pass
// the ceiling).
Pcm renderEffect(const std::vector<Layer>& layers, int sampleRate, double loudestDb);

// Frequency of a MIDI note number (69 = A4 = 440 Hz).
double noteFrequency(int midi);

}  // namespace datagen
