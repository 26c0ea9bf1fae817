// The five stage maps, the current map and its saved copy, and stage building.
#pragma once

#include <cstdint>

struct CMapCell {
    std::int32_t tile;      // picture within the table chosen by the kind
    std::int32_t kind;      // cellFloor .. cellGoal
    std::int32_t hasPrize;  // 1: breaking this block frees the prize
};

enum : std::int32_t {
    cellFloor = 0,
    cellBlock = 1,
    cellWall = 2,
    cellBarrier = 3,
    cellGoal = 4,
};

inline constexpr std::int32_t MapColumns = 20;
inline constexpr std::int32_t MapRows = 15;
inline constexpr std::int32_t FixedStageCount = 5;

extern CMapCell stageMap[MapRows][MapColumns];
extern CMapCell savedMap[MapRows][MapColumns];
extern std::int32_t startX;
extern std::int32_t startY;
extern const std::int32_t stageSeeds[FixedStageCount];
// Row strings of 20 symbols, row 0 at the top.
extern const char stageMaps[FixedStageCount][MapRows][MapColumns + 1];

// Seeds the generator for `stage`, builds map n, puts `player` on the start, saves the map.
void BuildStage(std::int32_t n);
void BuildFixedStage(std::int32_t index);
void BuildRandomStage();
void PlaceRandomPrize();

// The value the generator is seeded with for stage n: stageSeeds[n mod 5] + n.
std::uint32_t StageSeed(std::int32_t n);
