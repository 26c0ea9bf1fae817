#include "game/base/sound.h"

#include <cstdio>
#include <cstring>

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

}  // namespace

int LoadSoundEffects(const char** tooLargeFile, bool* machineTooSmall) {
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
    LoadSoundFiles(paths, loads, PlaybackBuffers, handles);
    int result = 1;
    for (int i = 0; i < loads; ++i) {
        if (handles[i] >= 0) {
            soundEffects[effects[i]] = handles[i];
        } else if ((handles[i] == SoundsNeedTooMuchMemory || handles[i] == MachineMemoryTooSmall) && result == 1) {
            if (tooLargeFile != nullptr) *tooLargeFile = paths[i];
            if (machineTooSmall != nullptr) *machineTooSmall = handles[i] == MachineMemoryTooSmall;
            result = 0;
        }
    }
    return result;
}

void PlaySoundEffect(int effect) {
    if (soundEffects[effect] != -1) StartSound(soundEffects[effect], PlayOnce, 1);
}

int LoadMusic(const char** failedFile, bool* tooMuchMemory, bool* machineTooSmall) {
    // All three at once, so that the kit decodes them side by side; from the first that
    // failed on, the tracks count as not tried, as if they had been loaded one by one.
    // When memory refused a track, the kit gave up the others too: that track is named.
    int handles[MusicTrackCount];
    LoadSoundFiles(musicFiles, MusicTrackCount, PlaybackBuffers, handles);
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
            const bool machine = handles[track] == MachineMemoryTooSmall;
            if (tooMuchMemory != nullptr) *tooMuchMemory = machine || handles[track] == SoundsNeedTooMuchMemory;
            if (machineTooSmall != nullptr) *machineTooSmall = machine;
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
