/*
 * Builds every output file of the game data in memory and writes them under a game folder.
 * generateAll starts one asynchronous task per music track. It then builds the configuration
 * texts, pictures and effects on the calling thread and collects the tracks last. Files therefore
 * come out as configuration, pictures, stage effects, mini-game effects, then music. Effects
 * become Ogg or WAV by their format field, and tracks become MP3.
 */
#include "generate.h"

#include <future>

#include "art_book.h"
#include "music.h"
#include "pictures.h"
#include "sound_effects.h"

namespace datagen {

namespace {

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes encodeEffect(const SoundEffect& effect) {
    const Pcm pcm = renderEffect(effect.layers, EffectSampleRate, effect.loudestDb);
    return effect.format == AudioFormat::Ogg ? encodeOgg(pcm) : encodeWav(pcm);
}

}  // namespace

const std::vector<MusicTrack>& musicTracks() {
    static const std::vector<MusicTrack> tracks = {
        {"game_zumiteka_1_battle31.mp3", "stage.txt"},     // stage play: energetic
        {"game_zumiteka_5_town22.mp3", "ending.txt"},      // the ending and credits: calm
        {"game_zumiteka_1_battle28.mp3", "minigame.txt"},  // the ring toss: playful
    };
    return tracks;
}

std::string screenConfigText() {
    return "# Screen mode, chosen by the last line of the form S:<digit>.\n"
           "#   S:0  a window at twice the size (640x480), the default\n"
           "#   S:1  a 640x480 window; the game stretches its 320x240 picture itself\n"
           "#   S:2  a window at the game's own size, 320x240\n"
           "#   S:3  full screen\n"
           "S:0\n";
}

// The line order follows stageEffects, which balanceProblems also indexes for the prize and goal
// sounds.
std::string soundListText() {
    std::string text =
        "# Sound effects: one file name of the folder dat a line, in this order:\n"
        "# new game, step, death, prize, block broken, goal.\n";
    for (const SoundEffect& effect : stageEffects()) text += effect.fileName + "\n";
    return text;
}

std::vector<OutputFile> generateAll(const Sources& sources) {
    // MP3 encoding dominates; the three tracks encode side by side.
    std::vector<std::future<OutputFile>> music;
    for (const MusicTrack& track : musicTracks()) {
        // sources is captured by reference and stays valid because every task is joined before
        // generateAll returns: by get(), or by the std::async future's destructor if an exception
        // leaves early. An exception inside a task is rethrown by get().
        music.push_back(std::async(std::launch::async, [&sources, track] {
            const Score score = Score::load(sources.musicDir / track.scoreName);
            return OutputFile{"dat/" + track.fileName, encodeMp3(renderScore(score, MusicSampleRate))};
        }));
    }

    const ArtLibrary art(sources.artDir);
    std::vector<OutputFile> files;
    files.push_back({"cnf/0screen.txt", textBytes(screenConfigText())});
    files.push_back({"cnf/0wav.txt", textBytes(soundListText())});
    files.push_back({"imagedat/bmp.bmp", encodeBmp(buildSheet(art))});
    files.push_back({"dat/ztitle.png", encodePng(buildTitle(art))});
    files.push_back({"dat/bmp_ve.bmp", encodeBmp(buildMiniGamePicture(art))});
    for (const SoundEffect& effect : stageEffects()) files.push_back({"dat/" + effect.fileName, encodeEffect(effect)});
    for (const SoundEffect& effect : miniGameEffects())
        files.push_back({"dat/" + effect.fileName, encodeEffect(effect)});
    // Blocks until each track finishes, in list order.
    for (auto& track : music) files.push_back(track.get());
    return files;
}

void writeAll(const std::vector<OutputFile>& files, const std::filesystem::path& gameDir) {
    // Each path is relative to gameDir, under dat/, cnf/ or imagedat/.
    for (const OutputFile& file : files) writeFile(gameDir / file.path, file.bytes);
}

}  // namespace datagen
