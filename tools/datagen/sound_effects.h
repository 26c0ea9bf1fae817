#pragma once

#include <string>
#include <vector>

#include "synth.h"

namespace datagen {

enum class AudioFormat { Wav, Ogg };

struct SoundEffect {
    std::string fileName;  // as the game asks for it, in its data folder
    AudioFormat format;
    double loudestDb;  // the loudest 50 ms as heard, dBFS
    std::vector<Layer> layers;
};

// The six effects of the stage game, in effect-number order (new game, step,
// death, prize, block broken, goal).
const std::vector<SoundEffect>& stageEffects();
// The mini-game's five sounds.
const std::vector<SoundEffect>& miniGameEffects();

inline constexpr int EffectSampleRate = 22050;

}  // namespace datagen
