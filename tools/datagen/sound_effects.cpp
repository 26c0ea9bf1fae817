#include "sound_effects.h"

namespace datagen {

namespace {

// Levels of the loudest 50 ms, against the music's median of MusicDb (-24 dBFS): every
// effect stands well clear of the music; the rewards (prize, goal, the ring toss's hit)
// stand out most; the step, heard many times a stage, least.
constexpr double RewardDb = -14.0;
constexpr double EffectDb = -16.0;
constexpr double QuietEffectDb = -18.5;

// Note numbers used below, for readability.
constexpr int C5 = 72, E5 = 76, G5 = 79, C6 = 84, E6 = 88, G6 = 91, B6 = 95, E7 = 100, Gs6 = 92, D6 = 86, F6 = 89;

Segment note(Wave wave, int midi, double seconds, double volStart, double volEnd, double duty = 0.5) {
    const double f = noteFrequency(midi);
    return {wave, seconds, f, f, volStart, volEnd, duty};
}

Segment sweep(Wave wave, double from, double to, double seconds, double volStart, double volEnd, double duty = 0.5) {
    return {wave, seconds, from, to, volStart, volEnd, duty};
}

Segment rest(double seconds) { return {Wave::Sine, seconds, 1.0, 1.0, 0.0, 0.0, 0.5}; }

}  // namespace

const std::vector<SoundEffect>& stageEffects() {
    static const std::vector<SoundEffect> effects = {
        // New game: a bright rising arpeggio that lands on a held chord tone.
        {"se_start.wav",
         AudioFormat::Wav,
         EffectDb,
         {{note(Wave::Square, C5, 0.07, 0.30, 0.25, 0.25), note(Wave::Square, E5, 0.07, 0.30, 0.25, 0.25),
           note(Wave::Square, G5, 0.07, 0.30, 0.25, 0.25), note(Wave::Square, C6, 0.35, 0.30, 0.0, 0.25)},
          {rest(0.21), note(Wave::Triangle, C5 - 12, 0.35, 0.45, 0.0)}}},
        // Step: a soft, short tick, heard many times a stage.
        {"se_step.wav", AudioFormat::Wav, QuietEffectDb, {{sweep(Wave::Triangle, 420.0, 180.0, 0.045, 0.30, 0.0)}}},
        // Death: a long falling wail over a rumble.
        {"se_death.ogg",
         AudioFormat::Ogg,
         EffectDb,
         {{sweep(Wave::Square, 900.0, 500.0, 0.15, 0.28, 0.25, 0.5),
           sweep(Wave::Square, 700.0, 90.0, 0.65, 0.25, 0.0, 0.5)},
          {sweep(Wave::Noise, 300.0, 60.0, 0.8, 0.18, 0.0)}}},
        // Prize: a sparkling climb.
        {"se_prize.ogg",
         AudioFormat::Ogg,
         RewardDb,
         {{note(Wave::Square, E6, 0.05, 0.22, 0.2, 0.125), note(Wave::Square, Gs6, 0.05, 0.22, 0.2, 0.125),
           note(Wave::Square, B6, 0.05, 0.22, 0.2, 0.125), note(Wave::Square, E7, 0.30, 0.22, 0.0, 0.125)},
          {rest(0.03), note(Wave::Square, E6, 0.05, 0.08, 0.06, 0.5), note(Wave::Square, Gs6, 0.05, 0.08, 0.06, 0.5),
           note(Wave::Square, B6, 0.05, 0.08, 0.06, 0.5), note(Wave::Square, E7, 0.30, 0.08, 0.0, 0.5)}}},
        // Block broken: a crunch of noise over a low thump.
        {"se_break.wav",
         AudioFormat::Wav,
         EffectDb,
         {{sweep(Wave::Noise, 1800.0, 300.0, 0.16, 0.45, 0.0)},
          {sweep(Wave::Square, 180.0, 60.0, 0.10, 0.30, 0.0, 0.5)}}},
        // Goal: a short fanfare.
        {"se_goal.ogg",
         AudioFormat::Ogg,
         RewardDb,
         {{note(Wave::Square, G5, 0.10, 0.25, 0.22, 0.25), note(Wave::Square, C6, 0.10, 0.25, 0.22, 0.25),
           note(Wave::Square, E6, 0.10, 0.25, 0.22, 0.25), note(Wave::Square, G6, 0.55, 0.25, 0.0, 0.25)},
          {rest(0.30), note(Wave::Square, E6, 0.55, 0.12, 0.0, 0.5)},
          {note(Wave::Triangle, C5 - 12, 0.30, 0.40, 0.35), note(Wave::Triangle, C5 - 12, 0.55, 0.40, 0.0)}}},
    };
    return effects;
}

const std::vector<SoundEffect>& miniGameEffects() {
    static const std::vector<SoundEffect> effects = {
        // A dull hit (kept for completeness; the mini-game loads it but never plays it).
        {"hit_p08_b.wav",
         AudioFormat::Wav,
         EffectDb,
         {{sweep(Wave::Noise, 900.0, 200.0, 0.10, 0.40, 0.0)}, {sweep(Wave::Triangle, 200.0, 60.0, 0.14, 0.5, 0.0)}}},
        // Landing: a wooden clack on the ground.
        {"mecha27.wav",
         AudioFormat::Wav,
         EffectDb,
         {{sweep(Wave::Noise, 2500.0, 800.0, 0.05, 0.35, 0.0)},
          {sweep(Wave::Square, 320.0, 120.0, 0.06, 0.25, 0.0, 0.25), rest(0.03),
           sweep(Wave::Square, 260.0, 110.0, 0.05, 0.12, 0.0, 0.25)}}},
        // Throw: a whoosh that rises and falls.
        {"swing37_a.wav",
         AudioFormat::Wav,
         EffectDb,
         {{sweep(Wave::Noise, 400.0, 2600.0, 0.12, 0.02, 0.30), sweep(Wave::Noise, 2600.0, 500.0, 0.16, 0.30, 0.0)}}},
        // Miss: two low buzzes.
        {"beep14.wav",
         AudioFormat::Wav,
         EffectDb,
         {{note(Wave::Square, 50, 0.14, 0.25, 0.22, 0.5), rest(0.05), note(Wave::Square, 46, 0.26, 0.25, 0.0, 0.5)}}},
        // Hit: a bell, with the inharmonic partials that make it ring.
        {"bell02.wav",
         AudioFormat::Wav,
         RewardDb,
         {{note(Wave::Sine, D6, 1.2, 0.40, 0.0)},
          {sweep(Wave::Sine, noteFrequency(D6) * 2.76, noteFrequency(D6) * 2.76, 0.6, 0.18, 0.0)},
          {sweep(Wave::Sine, noteFrequency(D6) * 5.40, noteFrequency(D6) * 5.40, 0.3, 0.10, 0.0)},
          {note(Wave::Square, F6, 0.03, 0.10, 0.0, 0.25)}}},
    };
    return effects;
}

}  // namespace datagen
