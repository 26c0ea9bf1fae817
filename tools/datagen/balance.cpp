/*
 * Decodes the generated sound files, measures each as heard, and checks the mix against fixed
 * limits. measureSounds picks files by extension and marks MP3 files as music. balanceProblems and
 * balanceReport both compare effects with the loudest music median that musicLevel finds. The
 * reward check relies on stageEffects listing effects in the sound-list order, with prize and goal
 * at indices 3 and 5.
 */
#include "balance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio_probe.h"
#include "sound_effects.h"

namespace datagen {

namespace {

constexpr double DcLimit = 0.002;  // about 65 of 32768

// Gives the loudest median among music tracks, or -200 dB when there are none, so no effect is
// then flagged for its margin over the music.
double musicLevel(const std::vector<SoundFigures>& sounds) {
    double level = -200.0;
    for (const SoundFigures& s : sounds)
        if (s.music) level = std::max(level, s.heard.medianDb);
    return level;
}

// With no '/', rfind gives npos and npos + 1 wraps to 0, so the whole path is returned.
std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// pattern must take one string and then up to two doubles; lines longer than 255 characters are
// cut.
std::string format(const std::string& pattern, const std::string& name, double a, double b = 0.0) {
    char line[256];
    std::snprintf(line, sizeof line, pattern.c_str(), name.c_str(), a, b);
    return line;
}

}  // namespace

std::vector<SoundFigures> measureSounds(const std::vector<OutputFile>& files) {
    std::vector<SoundFigures> sounds;
    for (const OutputFile& file : files) {
        const std::string& p = file.path;
        Pcm pcm;
        if (p.ends_with(".wav"))
            pcm = decodeWav(file.bytes);
        else if (p.ends_with(".ogg"))
            pcm = decodeOgg(file.bytes);
        else if (p.ends_with(".mp3"))
            pcm = decodeMp3(file.bytes);
        else
            continue;
        // Every MP3 counts as music and every WAV or Ogg file as an effect.
        sounds.push_back({p, p.ends_with(".mp3"), measure(asHeard(pcm))});
    }
    return sounds;
}

std::vector<std::string> balanceProblems(const std::vector<SoundFigures>& sounds) {
    std::vector<std::string> problems;
    const double music = musicLevel(sounds);
    // Starts at 0 dB, so only medians below 0 lower it; with no music, -200 minus 0 is negative
    // and the spread check stays quiet.
    double quietestTrack = 0.0;
    for (const SoundFigures& s : sounds) {
        const std::string name = baseName(s.path);
        if (s.heard.peakDb > ClipLimitDb)
            problems.push_back(
                format("%s: peak %.2f dBFS, above the limit of %.1f", name, s.heard.peakDb, ClipLimitDb));
        if (s.music) {
            quietestTrack = std::min(quietestTrack, s.heard.medianDb);
            // Music tracks skip the DC and margin checks meant for effects.
            continue;
        }
        if (std::abs(s.heard.dcOffset) > DcLimit)
            problems.push_back(format("%s: DC offset %.4f", name, s.heard.dcOffset));
        if (s.heard.loudestDb - music < OverMusicDb)
            problems.push_back(format("%s: at its loudest only %.1f dB over the music (%.1f dBFS)", name,
                                      s.heard.loudestDb - music, music));
    }
    if (music - quietestTrack > MusicSpreadDb)
        problems.push_back(format("%s: the tracks' medians lie %.1f dB apart", "music", music - quietestTrack));

    // The rewards among the stage's effects: nothing else of the stage is louder.
    const auto loudestOf = [&sounds](const std::string& fileName) {
        for (const SoundFigures& s : sounds)
            if (baseName(s.path) == fileName) return s.heard.loudestDb;
        // A file that is not among the sounds counts as -200 dB.
        return -200.0;
    };
    const std::vector<SoundEffect>& stage = stageEffects();
    // Indices 3 and 5 are prize and goal in the sound-list order. Any stage effect louder than one
    // of them by more than 0.5 dB is reported, and comparing a reward with itself gives a gap of
    // 0.
    for (const std::size_t reward : {std::size_t{3}, std::size_t{5}}) {
        for (const SoundEffect& other : stage) {
            const double gap = loudestOf(other.fileName) - loudestOf(stage[reward].fileName);
            if (gap > 0.5)
                problems.push_back(format("%s: %.1f dB under " + other.fileName, stage[reward].fileName, gap));
        }
    }
    return problems;
}

std::string balanceReport(const std::vector<SoundFigures>& sounds) {
    const double music = musicLevel(sounds);
    std::string text =
        "sound (as heard at 44100 Hz)              peak dBFS  loudest 50 ms  median 50 ms      DC   over music\n";
    for (const SoundFigures& s : sounds) {
        char line[256];
        std::snprintf(line, sizeof line, "%-40s %9.2f %14.2f %13.2f %+8.4f", s.path.c_str(), s.heard.peakDb,
                      s.heard.loudestDb, s.heard.medianDb, s.heard.dcOffset);
        text += line;
        if (!s.music) {
            // Example: an effect loudest at -6 dBFS against a music median of -18 gives +12.0 dB.
            std::snprintf(line, sizeof line, " %+9.1f dB", s.heard.loudestDb - music);
            text += line;
        }
        text += '\n';
    }
    return text;
}

}  // namespace datagen
