// The six sound effects named in the effect list file and the three looped music tracks.
#pragma once

#include "platform/sound_batch.h"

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
// (when given) names the first effect that memory refused, and why (when given) tells
// whether the bound on the sounds or the machine's memory limit refused it. An effect that
// does not load otherwise is silent, and said so by ReportSilentEffect.
int LoadSoundEffects(const char** tooLargeFile = nullptr, SoundLoadResult* why = nullptr);
void PlaySoundEffect(int effect);  // effect 0..5
// 1 when all three tracks loaded, else 0; then failedFile (when given) names the first
// track that did not load, and why (when given) tells why.
int LoadMusic(const char** failedFile = nullptr, SoundLoadResult* why = nullptr);
// Tells on stderr, once a run for each file, that an effect stays silent because its file
// was refused. A missing file is an effect left out, as a list may name one: it says nothing.
void ReportSilentEffect(const char* path, SoundLoadResult result);
void PlayMusic(int track);  // a track already playing goes on undisturbed
void StopAllMusic();
