// The rules of a stage: the character, the monsters, the prize, lives and clearing.
#pragma once

#include <cstdint>

#include "game/objects.h"

inline constexpr std::int32_t playPlaying = 0;
inline constexpr std::int32_t playCleared = 1;
inline constexpr std::int32_t playDead = 2;

extern std::int32_t lives;       // lives left after the current attempt
extern std::int32_t stage;       // current stage, 1 to 5
extern std::int32_t playStatus;  // playPlaying, playCleared, playDead
extern std::uint8_t prizeTaken;  // the prize was taken in this attempt
extern std::uint8_t missed;      // the character died since the new game
extern std::int32_t spawnTick;   // playing frames counted for the monsters' arrival

void StartStage();
void RestartStage();
void UpdateStage();
void UpdatePlayer();
std::int32_t TryEnterCell(std::int32_t column, std::int32_t row);
std::int32_t IsInsideMap(std::int32_t column, std::int32_t row);
std::int32_t IsBlockedForMonster(std::int32_t column, std::int32_t row, const CGameObj* self);
void SpawnMonster();
void UpdateObject(CGameObj* o);
void MoveMonsterRight(CGameObj* o);
void MoveMonsterLeft(CGameObj* o);
void AnimatePrize(CGameObj* o);
