#include "game/world/stage_map.h"

#include <cstring>

#include "game/world/objects.h"
#include "game/world/play_session.h"
#include "random/sfmt.h"

CMapCell stageMap[mapRows][mapColumns];
CMapCell savedMap[mapRows][mapColumns];
std::int32_t startX = 0;
std::int32_t startY = 0;

const std::int32_t stageSeeds[fixedStageCount] = {1, 326, 4649, 634, 9999};

// Symbols: "." floor, "#" wall, "+" block, "%" barrier, "G" goal, "P" the prize's block,
// "@" the start (a floor cell).
const char stageMaps[fixedStageCount][mapRows][mapColumns + 1] = {
    {  // stage 1
        "..#%............###.",  // 0
        ".G.%....+...........",  // 1
        ".+##P++..........#..",  // 2
        ".+...+.....%.......#",  // 3
        ".#......#....#......",  // 4
        "........+......#..#.",  // 5
        "....++..#......#..#.",  // 6
        "...##..........#....",  // 7
        "..........#%........",  // 8
        "..#....+..#.+++.....",  // 9
        "...#......+.###...#.",  // 10
        "+...#.....#......##.",  // 11
        "...#...+..#.++####+#",  // 12
        "....+.....#.......@.",  // 13
        "..#++#....#++.......",  // 14
    },
    {  // stage 2
        "..+.................",  // 0
        ".....++.............",  // 1
        ".G.....+.....+.+.+.+",  // 2
        "......#..%..........",  // 3
        "......#..+..........",  // 4
        "..#...#..%...#.#####",  // 5
        "...#...%.%..........",  // 6
        "...#...%..#.#+++++.#",  // 7
        "..++...%..+.........",  // 8
        ".......%..#%........",  // 9
        ".#..#..%..#.#%#%%+##",  // 10
        "..........#.........",  // 11
        "...#.#.+..#.#.#.##.#",  // 12
        ".P.....+..#.......@.",  // 13
        "...#......#+#+##.###",  // 14
    },
    {  // stage 3
        "#..%................",  // 0
        "#.G%.+.+.+..........",  // 1
        "#.###........+.+..+.",  // 2
        "#.+#..+.+.+.........",  // 3
        "#.##...............P",  // 4
        "#.+#.+.+.+.+.#.#.#.#",  // 5
        "#.##................",  // 6
        "#++#..+.+.+.#.+.++%#",  // 7
        "#.##................",  // 8
        "#++#....#..+..+.....",  // 9
        "#.##....#...#%+%%#.#",  // 10
        "#+.#....#...#....%.+",  // 11
        "#.##........#.#.##.#",  // 12
        "#....+.+.+.+#....#@#",  // 13
        "#+++........++##.#+#",  // 14
    },
    {  // stage 4
        "....#..#............",  // 0
        ".........+.+.+.+.+G.",  // 1
        "%.%...+.............",  // 2
        "..........+.+.+.+.+.",  // 3
        ".%%%#%#.............",  // 4
        "....+.#.............",  // 5
        "%%%%#.#....P........",  // 6
        "......#..........+..",  // 7
        "......#........+....",  // 8
        "..#.+%%%%###%%%.....",  // 9
        "..#.#..........#%#%#",  // 10
        "..#+#####....#.#...+",  // 11
        ".........++#.#.#.#.#",  // 12
        "..+..+.+.+.+.#...#@#",  // 13
        "++++.......#+++#+#+#",  // 14
    },
    {  // stage 5
        "..........#.........",  // 0
        "..+.......#.........",  // 1
        "......+++.#.........",  // 2
        "..........#.+.+.#.+.",  // 3
        ".%%#%%#...#......++.",  // 4
        "....+.##..##...#....",  // 5
        "%%%%#.##...+##.#....",  // 6
        "........#...++.#.#..",  // 7
        "...#.....#...+.#....",  // 8
        ".........##+...#....",  // 9
        "+...#.######....#...",  // 10
        "+.###......++#.###..",  // 11
        ".....##########.G#..",  // 12
        "P............#...#@#",  // 13
        ".++++............#+#",  // 14
    },
};

namespace {

constexpr std::int32_t floorTileCount = 24;
constexpr std::int32_t wallTileFirst = 9;
constexpr std::int32_t wallTileCount = 7;
constexpr std::int32_t blockTileCount = 6;
constexpr std::int32_t barrierTile = 16;
constexpr std::int32_t goalTile = 8;
constexpr std::int32_t prizeBlockTile = 3;

constexpr std::int32_t fixedStartX = 18;
constexpr std::int32_t fixedStartY = 13;
constexpr std::int32_t randomGoalX = 0;
constexpr std::int32_t randomGoalY = 1;
// Blocks in this corner around the random map's goal never hold the prize.
constexpr std::int32_t prizeFreeCorner = 3;
constexpr std::int32_t maxPrizeCandidates = 300;

std::int32_t DrawBelow(std::int32_t limit) {
    return static_cast<std::int32_t>(RandNext() % static_cast<std::uint32_t>(limit));
}

void ClearStageMap() {
    std::memset(stageMap, 0, sizeof stageMap);
}

void SetCellFromSymbol(CMapCell& cell, char symbol, std::int32_t column, std::int32_t row) {
    switch (symbol) {
    case '#':
        cell.kind = cellWall;
        cell.tile = DrawBelow(wallTileCount) + wallTileFirst;
        break;
    case '+':
        cell.kind = cellBlock;
        cell.tile = DrawBelow(blockTileCount);
        break;
    case '%':
        cell.kind = cellBarrier;
        cell.tile = barrierTile;
        break;
    case 'G':
        cell.kind = cellGoal;
        cell.tile = goalTile;
        break;
    case 'P':
        cell.kind = cellBlock;
        cell.tile = prizeBlockTile;
        cell.hasPrize = 1;
        break;
    case '@':
        cell.kind = cellFloor;
        cell.tile = DrawBelow(floorTileCount);
        startX = column;
        startY = row;
        break;
    default:  // "." and any symbol the table does not know
        cell.kind = cellFloor;
        cell.tile = DrawBelow(floorTileCount);
        break;
    }
}

}  // namespace

std::uint32_t StageSeed(std::int32_t n) {
    // Kept non-negative so that a stage number below 1 cannot index outside the table.
    const std::int32_t slot = ((n % fixedStageCount) + fixedStageCount) % fixedStageCount;
    return static_cast<std::uint32_t>(stageSeeds[slot] + n);
}

void BuildStage(std::int32_t n) {
    RandSeed(StageSeed(stage));
    if (n >= 1 && n <= fixedStageCount) {
        BuildFixedStage(n - 1);
    } else {
        // Play never builds these; a number below 1 gets a random map too rather than
        // reading outside the fixed maps.
        BuildRandomStage();
        PlaceRandomPrize();
    }
    player.tileX = startX;
    player.tileY = startY;
    std::memcpy(savedMap, stageMap, sizeof savedMap);
}

void BuildFixedStage(std::int32_t index) {
    ClearStageMap();
    startX = fixedStartX;
    startY = fixedStartY;
    if (index < 0 || index >= fixedStageCount) {
        return;
    }
    for (std::int32_t row = 0; row < mapRows; ++row) {
        for (std::int32_t column = 0; column < mapColumns; ++column) {
            SetCellFromSymbol(stageMap[row][column], stageMaps[index][row][column], column, row);
        }
    }
}

void BuildRandomStage() {
    ClearStageMap();

    // Pass 1: walls and barriers near every even anchor, two anchors of three.
    std::uint32_t counter = RandNext() & 3u;
    for (std::int32_t row = 0; row < mapRows; row += 2) {
        for (std::int32_t column = 0; column < mapColumns; column += 2) {
            ++counter;
            if (counter % 3u == 0) {
                continue;
            }
            const auto dx = static_cast<std::int32_t>(RandNext() & 1u);
            const auto dy = static_cast<std::int32_t>(RandNext() & 1u);
            if (column + dx >= mapColumns || row + dy >= mapRows) {
                continue;
            }
            CMapCell& target = stageMap[row + dy][column + dx];
            target.kind = cellWall;
            if ((RandNext() & 3u) == 0) {
                target.kind = cellBarrier;
            }
        }
    }

    // Pass 2: the goal, the start, and a picture for every cell.
    for (std::int32_t row = 0; row < mapRows; ++row) {
        for (std::int32_t column = 0; column < mapColumns; ++column) {
            CMapCell& cell = stageMap[row][column];
            if (row == randomGoalY && column == randomGoalX) {
                cell.kind = cellGoal;
                cell.tile = goalTile;
            } else if (row == fixedStartY && column == fixedStartX) {
                cell.kind = cellFloor;
                cell.tile = DrawBelow(floorTileCount);
                startX = column;
                startY = row;
            } else if (cell.kind == cellWall) {
                cell.tile = DrawBelow(wallTileCount) + wallTileFirst;
            } else if (cell.kind == cellBarrier) {
                cell.tile = barrierTile;
            } else if ((RandNext() & 31u) == 0) {
                cell.kind = cellBlock;
                cell.tile = DrawBelow(blockTileCount);
            } else {
                cell.kind = cellFloor;
                cell.tile = DrawBelow(floorTileCount);
            }
        }
    }
}

void PlaceRandomPrize() {
    CMapCell* candidates[maxPrizeCandidates];
    std::int32_t count = 0;
    for (std::int32_t row = 0; row < mapRows; ++row) {
        for (std::int32_t column = 0; column < mapColumns; ++column) {
            const bool inCorner = row < prizeFreeCorner && column < prizeFreeCorner;
            if (stageMap[row][column].kind == cellBlock && !inCorner && count < maxPrizeCandidates) {
                candidates[count++] = &stageMap[row][column];
            }
        }
    }
    if (count == 0) {
        return;
    }
    CMapCell* chosen = candidates[DrawBelow(count)];
    chosen->hasPrize = 1;
    chosen->tile = prizeBlockTile;
}
