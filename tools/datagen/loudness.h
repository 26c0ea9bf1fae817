#pragma once

#include <cstddef>
#include <vector>

#include "writers.h"

namespace datagen {

// Every figure here is of a sound as the player hears it: converted the way the game
// converts it (SDL's resampler, to 44,100 Hz), where a sharp edge can overshoot the
// peak it had at its own rate.
inline constexpr int HeardRate = 44100;

// The sound at the game's rate, full scale = 1, unclipped. Mono in, mono out.
std::vector<double> asHeard(const std::vector<double>& samples, int sampleRate);
// The same for 16-bit data, which the game's conversion clips to 16 bits again.
std::vector<double> asHeard(const Pcm& pcm);

struct Loudness {
    double peakDb = -200.0;     // highest |sample|, dBFS
    double loudestDb = -200.0;  // loudest 50 ms RMS, dBFS
    double medianDb = -200.0;   // median 50 ms RMS, dBFS (windows of digital silence left out)
    double dcOffset = 0.0;      // mean sample, full scale = 1
};
// 50 ms windows, one every 10 ms.
Loudness measure(const std::vector<double>& heard);

double toDb(double amplitude);
double fromDb(double db);

// What each kind of sound is levelled to, and where no sound may reach.
struct LevelTarget {
    enum class By { Loudest, Median } by = By::Loudest;
    double db = -16.0;
};
inline constexpr double CeilingDb = -1.5;     // the generator's own limit, as heard
inline constexpr double ClipLimitDb = -0.5;   // what the check allows after encoding
inline constexpr double MusicDb = -24.0;      // median of every track
inline constexpr double MusicSpreadDb = 2.0;  // the tracks lie within this of one another
inline constexpr double OverMusicDb = 3.0;    // each effect at its loudest over the music

// The gain that brings the unscaled sound (at its own rate) to the target, or less where
// the target would put its peak, as heard, above CeilingDb.
double levellingGain(const std::vector<double>& samples, int sampleRate, const LevelTarget& target);

// 16-bit samples of the scaled sound; nothing is clipped at these gains.
std::vector<std::int16_t> quantise(const std::vector<double>& samples, double gain);

}  // namespace datagen
