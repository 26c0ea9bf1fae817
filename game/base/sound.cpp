#include "game/base/sound.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/kit.h"
#include "platform/sound_batch.h"
#include "platform/win_path.h"

int soundEffects[SoundEffectCount] = {-1, -1, -1, -1, -1, -1};
char soundEffectPaths[SoundEffectCount][SoundEffectPathBytes];
int musicHandles[MusicTrackCount] = {-1, -1, -1};
const char* const musicFiles[MusicTrackCount] = {
    "dat\\game_zumiteka_1_battle31.mp3",
    "dat\\game_zumiteka_5_town22.mp3",
    "dat\\game_zumiteka_1_battle28.mp3",
};

namespace {

constexpr int PlaybackBuffers = 3;
constexpr char EffectFolder[] = "dat\\";
// The longest name whose path still fits its buffer with the terminating zero.
constexpr std::size_t LongestEffectName = SoundEffectPathBytes - 1 - (sizeof EffectFolder - 1);

// Reads one physical line into line (without its LF or CR LF). Returns false at the end of
// the file. A line longer than the buffer is read to its end and reported as too long, so
// that its tail is never taken for a line of its own.
bool ReadListLine(std::FILE* file, char (&line)[1024], bool& tooLong) {
    if (std::fgets(line, sizeof line, file) == nullptr) return false;
    std::size_t length = std::strlen(line);
    tooLong = false;
    if (length > 0 && line[length - 1] == '\n') {
        line[--length] = '\0';
        if (length > 0 && line[length - 1] == '\r') line[--length] = '\0';
    } else if (length == sizeof line - 1) {
        int next = 0;
        while ((next = std::fgetc(file)) != EOF && next != '\n') tooLong = true;
    }
    if (length > LongestEffectName) tooLong = true;
    return true;
}

// The files already said to stay silent, by a hash of their full path: the mini-game loads
// its sounds each time it is entered, and the player hears of a file once.
constexpr int SaidFileCount = 32;
std::uint64_t saidFiles[SaidFileCount];
int saidFileCount = 0;

std::uint64_t HashOfPath(const std::string& path) {
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    for (const char c : path) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return hash;
}

// true the first time for a path; with the table full, every time.
bool FirstSaid(const std::string& path) {
    const std::uint64_t hash = HashOfPath(path);
    for (int i = 0; i < saidFileCount; ++i) {
        if (saidFiles[i] == hash) return false;
    }
    if (saidFileCount < SaidFileCount) saidFiles[saidFileCount++] = hash;
    return true;
}

}  // namespace

void ReportSilentEffect(const char* path, SoundLoadResult result) {
    if (result == SoundLoadResult::Loaded || result == SoundLoadResult::Missing) return;
    const std::string hostPath = platform::DescribeHostPath(path);
    if (!FirstSaid(hostPath)) return;
    std::fprintf(stderr, "murukuno: the sound effect %s stays silent: %s\n", hostPath.c_str(),
                 DescribeSoundLoadResult(result));
}

int LoadSoundEffects(const char** tooLargeFile, SoundLoadResult* why) {
    for (int& effect : soundEffects) effect = -1;
    std::FILE* list = OpenGameFile("cnf\\0wav.txt", "rt");
    if (list == nullptr) return 1;
    std::memset(soundEffectPaths, 0, sizeof soundEffectPaths);

    // The names first, then every file at once: the kit decodes them side by side.
    const char* paths[SoundEffectCount];
    int effects[SoundEffectCount];
    int loads = 0;
    char line[1024];
    bool tooLong = false;
    int count = 0;
    while (count < SoundEffectCount && ReadListLine(list, line, tooLong)) {
        if (line[0] == '#' || line[0] == '\0') continue;
        if (!tooLong) {
            // "dat\\" and the name; ReadListLine has made sure that the name fits.
            char* path = soundEffectPaths[count];
            std::memcpy(path, EffectFolder, sizeof EffectFolder - 1);
            std::memcpy(path + sizeof EffectFolder - 1, line, std::strlen(line) + 1);
            paths[loads] = path;
            effects[loads] = count;
            loads += 1;
        }
        count += 1;
    }
    std::fclose(list);

    int handles[SoundEffectCount];
    SoundLoadResult results[SoundEffectCount];
    LoadSoundFiles(paths, loads, PlaybackBuffers, handles, results);
    for (int i = 0; i < loads; ++i) {
        if (handles[i] == SoundsNeedTooMuchMemory || handles[i] == MachineMemoryTooSmall) {
            // The start is refused for it: no effect is said to stay silent.
            if (tooLargeFile != nullptr) *tooLargeFile = paths[i];
            if (why != nullptr) *why = results[i];
            return 0;
        }
    }
    for (int i = 0; i < loads; ++i) {
        if (handles[i] >= 0) {
            soundEffects[effects[i]] = handles[i];
        } else {
            ReportSilentEffect(paths[i], results[i]);
        }
    }
    return 1;
}

void PlaySoundEffect(int effect) {
    if (soundEffects[effect] != -1) StartSound(soundEffects[effect], PlayOnce, 1);
}

int LoadMusic(const char** failedFile, SoundLoadResult* why) {
    // All three at once, so that the kit decodes them side by side; from the first that
    // failed on, the tracks count as not tried, as if they had been loaded one by one.
    // When memory refused a track, the kit gave up the others too: that track is named.
    int handles[MusicTrackCount];
    SoundLoadResult results[MusicTrackCount];
    LoadSoundFiles(musicFiles, MusicTrackCount, PlaybackBuffers, handles, results);
    int failed = 0;
    while (failed < MusicTrackCount && handles[failed] >= 0) ++failed;
    for (int track = 0; track < MusicTrackCount; ++track) {
        if (handles[track] == SoundsNeedTooMuchMemory || handles[track] == MachineMemoryTooSmall) failed = track;
    }
    for (int track = 0; track < MusicTrackCount; ++track) {
        if (track < failed) {
            musicHandles[track] = handles[track];
        } else if (track == failed) {
            musicHandles[track] = -1;
            if (failedFile != nullptr) *failedFile = musicFiles[track];
            if (why != nullptr) *why = results[track];
        } else if (handles[track] >= 0) {
            DeleteSound(handles[track], -1);
        }
    }
    return failed == MusicTrackCount ? 1 : 0;
}

void PlayMusic(int track) {
    for (int i = 0; i < MusicTrackCount; ++i) {
        if (i == track) {
            if (IsSoundPlaying(musicHandles[i]) == 0) StartSound(musicHandles[i], PlayLoop, 1);
        } else if (IsSoundPlaying(musicHandles[i]) != 0) {
            StopSound(musicHandles[i]);
        }
    }
}

void StopAllMusic() {
    for (int handle : musicHandles) {
        if (IsSoundPlaying(handle) != 0) StopSound(handle);
    }
}
