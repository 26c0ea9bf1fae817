#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "writers.h"

namespace datagen {

struct Sources {
    std::filesystem::path artDir;
    std::filesystem::path musicDir;
};

// One file of the game folder, by its path relative to that folder.
struct OutputFile {
    std::string path;
    Bytes bytes;
};

// The three music tracks: the game's file name and the score it is made from.
struct MusicTrack {
    std::string fileName;
    std::string scoreName;
};
const std::vector<MusicTrack>& musicTracks();

inline constexpr int MusicSampleRate = 44100;

std::string screenConfigText();
std::string soundListText();

// Makes every data file of the game in memory, pictures and sounds alike.
std::vector<OutputFile> generateAll(const Sources& sources);
void writeAll(const std::vector<OutputFile>& files, const std::filesystem::path& gameDir);

}  // namespace datagen
