// The rules of a stage: the character, the monsters, the prize, lives and clearing.
#pragma once

#include <cstdint>

#include "game/world/objects.h"
#include "game/world/play_session.h"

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
