#pragma once

#include <string>
#include <vector>

#include "generate.h"
#include "loudness.h"

namespace datagen {

// One generated sound, decoded again and measured as the game will play it.
struct SoundFigures {
    std::string path;
    bool music = false;
    Loudness heard;
};

// Every sound among the files (WAV, Ogg Vorbis, MP3), in their order.
std::vector<SoundFigures> measureSounds(const std::vector<OutputFile>& files);

// What keeps the mix from being clean and balanced, one line each; empty when nothing
// does: a peak near full scale or an effect with a DC offset, tracks further apart than
// MusicSpreadDb, an effect at its loudest less than OverMusicDb over the loudest
// track's median, a prize or goal sound below another stage effect.
std::vector<std::string> balanceProblems(const std::vector<SoundFigures>& sounds);

// One line a sound: peak, loudest and median 50 ms RMS, DC, and an effect's margin
// over the music.
std::string balanceReport(const std::vector<SoundFigures>& sounds);

}  // namespace datagen
