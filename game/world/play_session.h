// The game in progress: stage, lives and how the current attempt stands. Stage play
// changes it; the maps, the screens and the mini-game's tries read it.
#pragma once

#include <cstdint>

inline constexpr std::int32_t PlayPlaying = 0;
inline constexpr std::int32_t PlayCleared = 1;
inline constexpr std::int32_t PlayDead = 2;

extern std::int32_t lives;       // lives left after the current attempt
extern std::int32_t stage;       // current stage, 1 to 5
extern std::int32_t playStatus;  // PlayPlaying, PlayCleared, PlayDead
extern std::uint8_t prizeTaken;  // the prize was taken in this attempt
extern std::uint8_t missed;      // the character died since the new game
extern std::int32_t spawnTick;   // playing frames counted for the monsters' arrival
