// The six sound effects named in the effect list file and the three looped music tracks.
#pragma once

inline constexpr int SoundEffectCount = 6;
inline constexpr int SoundEffectPathBytes = 1024;
inline constexpr int MusicTrackCount = 3;

// Effect numbers, in the order of the names in the list file.
inline constexpr int EffectNewGame = 0;
inline constexpr int EffectStep = 1;
inline constexpr int EffectDeath = 2;
inline constexpr int EffectPrize = 3;
inline constexpr int EffectBreakBlock = 4;
inline constexpr int EffectGoal = 5;

// Music track numbers.
inline constexpr int MusicStage = 0;
inline constexpr int MusicEnding = 1;
inline constexpr int MusicMiniGame = 2;

extern int soundEffects[SoundEffectCount];  // -1: the effect is silent
extern char soundEffectPaths[SoundEffectCount][SoundEffectPathBytes];
extern int musicHandles[MusicTrackCount];  // -1 until loaded
extern const char* const musicFiles[MusicTrackCount];

// 1, or 0 when the sounds need more memory than the kit gives them: then tooLargeFile
// (when given) names the first effect that memory refused, and machineTooSmall (when given)
// says whether the machine's memory limit refused it rather than the bound on the sounds.
// An effect that does not load otherwise is silent.
int LoadSoundEffects(const char** tooLargeFile = nullptr, bool* machineTooSmall = nullptr);
void PlaySoundEffect(int effect);  // effect 0..5
// 1 when all three tracks loaded, else 0; then failedFile (when given) names the first
// track that did not load, tooMuchMemory (when given) says whether memory refused it, and
// machineTooSmall (when given) whether that was the machine's memory limit.
int LoadMusic(const char** failedFile = nullptr, bool* tooMuchMemory = nullptr, bool* machineTooSmall = nullptr);
void PlayMusic(int track);  // a track already playing goes on undisturbed
void StopAllMusic();
