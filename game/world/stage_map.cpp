/*
 * Builds the playing map for a stage into stageMap and keeps a copy of it in savedMap. BuildStage
 * reseeds the generator. For stage numbers that have a fixed symbol map, it translates that map
 * cell by cell. For any other number, it generates a random map and hides the prize in one of its
 * blocks. In both cases it then puts player on the start cell and takes the copy. Picture choices
 * for walls, blocks and floors come from the generator, so the same seed gives the same pictures.
 */
#include "game/world/stage_map.h"

#include <cstring>

#include "game/world/objects.h"
#include "game/world/play_session.h"
#include "random/sfmt.h"

// Indexed [row][column].
CMapCell stageMap[MapRows][MapColumns];
// The map exactly as BuildStage left it, prize included.
CMapCell savedMap[MapRows][MapColumns];
// The start cell, taken from the '@' symbol or from the random map's fixed start.
std::int32_t startX = 0;
std::int32_t startY = 0;

// One seed per slot. StageSeed adds the stage number to the slot's seed.
const std::int32_t stageSeeds[FixedStageCount] = {1, 326, 4649, 634, 9999};

// Symbols: "." floor, "#" wall, "+" block, "%" barrier, "G" goal, "P" the prize's block,
// "@" the start (a floor cell).
const char stageMaps[FixedStageCount][MapRows][MapColumns + 1] = {
    {
        // stage 1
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
    {
        // stage 2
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
    {
        // stage 3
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
    {
        // stage 4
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
    {
        // stage 5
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

// Picture indices: a floor gets one of 0 to 23, a wall one of 9 to 15, and a block one of 0 to 5.
constexpr std::int32_t FloorTileCount = 24;
constexpr std::int32_t WallTileFirst = 9;
constexpr std::int32_t WallTileCount = 7;
constexpr std::int32_t BlockTileCount = 6;
constexpr std::int32_t BarrierTile = 16;
constexpr std::int32_t GoalTile = 8;
constexpr std::int32_t PrizeBlockTile = 3;

constexpr std::int32_t FixedStartX = 18;
constexpr std::int32_t FixedStartY = 13;
constexpr std::int32_t RandomGoalX = 0;
constexpr std::int32_t RandomGoalY = 1;
// Blocks in this corner around the random map's goal never hold the prize.
constexpr std::int32_t PrizeFreeCorner = 3;
// At most this many blocks, in reading order, can hold the prize. Blocks found after that are
// ignored.
constexpr std::int32_t MaxPrizeCandidates = 300;

std::int32_t DrawBelow(std::int32_t limit) {
    // Reduces the generator's value modulo limit, giving 0 to limit - 1. For example,
    // DrawBelow(WallTileCount) + WallTileFirst gives 9 to 15.
    return static_cast<std::int32_t>(RandNext() % static_cast<std::uint32_t>(limit));
}

void ClearStageMap() { std::memset(stageMap, 0, sizeof stageMap); }

void SetCellFromSymbol(CMapCell& cell, char symbol, std::int32_t column, std::int32_t row) {
    switch (symbol) {
    case '#':
        cell.kind = cellWall;
        cell.tile = DrawBelow(WallTileCount) + WallTileFirst;
        break;
    case '+':
        cell.kind = cellBlock;
        cell.tile = DrawBelow(BlockTileCount);
        break;
    case '%':
        cell.kind = cellBarrier;
        cell.tile = BarrierTile;
        break;
    case 'G':
        cell.kind = cellGoal;
        cell.tile = GoalTile;
        break;
    case 'P':
        cell.kind = cellBlock;
        cell.tile = PrizeBlockTile;
        // The prize's block gets the fixed prize-block picture instead of a random block picture.
        cell.hasPrize = 1;
        break;
    case '@':
        cell.kind = cellFloor;
        cell.tile = DrawBelow(FloorTileCount);
        // BuildFixedStage has already set the fixed start, so a map without '@' keeps column 18,
        // row 13.
        startX = column;
        startY = row;
        break;
    default:  // "." and any symbol the table does not know
        cell.kind = cellFloor;
        cell.tile = DrawBelow(FloorTileCount);
        break;
    }
}

}  // namespace

std::uint32_t StageSeed(std::int32_t n) {
    // Kept non-negative so that a stage number below 1 cannot index outside the table.
    const std::int32_t slot = ((n % FixedStageCount) + FixedStageCount) % FixedStageCount;
    // Stage n uses slot n modulo the count, not n - 1. For example, stage 1 takes slot 1 and gets
    // 326 + 1 = 327, and stage 5 takes slot 0 and gets 1 + 5 = 6.
    return static_cast<std::uint32_t>(stageSeeds[slot] + n);
}

void BuildStage(std::int32_t n) {
    // The seed comes from the global stage, not from n.
    RandSeed(StageSeed(stage));
    if (n >= 1 && n <= FixedStageCount) {
        BuildFixedStage(n - 1);
    } else {
        // Play never builds these; a number below 1 gets a random map too rather than
        // reading outside the fixed maps.
        BuildRandomStage();
        PlaceRandomPrize();
    }
    player.tileX = startX;
    player.tileY = startY;
    // The copy is taken after the prize is placed and the start is set.
    std::memcpy(savedMap, stageMap, sizeof savedMap);
}

void BuildFixedStage(std::int32_t index) {
    ClearStageMap();
    startX = FixedStartX;
    startY = FixedStartY;
    // An index outside the table leaves the map zero-filled, with the fixed start.
    if (index < 0 || index >= FixedStageCount) {
        return;
    }
    for (std::int32_t row = 0; row < MapRows; ++row) {
        for (std::int32_t column = 0; column < MapColumns; ++column) {
            SetCellFromSymbol(stageMap[row][column], stageMaps[index][row][column], column, row);
        }
    }
}

void BuildRandomStage() {
    ClearStageMap();

    // Pass 1: walls and barriers near every even anchor, two anchors of three.
    std::uint32_t counter = RandNext() & 3u;
    for (std::int32_t row = 0; row < MapRows; row += 2) {
        for (std::int32_t column = 0; column < MapColumns; column += 2) {
            ++counter;
            // Every third anchor, in visiting order, gets no wall.
            if (counter % 3u == 0) {
                continue;
            }
            // Each remaining anchor puts its wall on one of four cells: the anchor itself or its
            // right, lower or lower-right neighbour.
            const auto dx = static_cast<std::int32_t>(RandNext() & 1u);
            const auto dy = static_cast<std::int32_t>(RandNext() & 1u);
            // A neighbour past the right or bottom edge drops the wall instead of moving it.
            if (column + dx >= MapColumns || row + dy >= MapRows) {
                continue;
            }
            CMapCell& target = stageMap[row + dy][column + dx];
            target.kind = cellWall;
            // One wall in four becomes a barrier instead.
            if ((RandNext() & 3u) == 0) {
                target.kind = cellBarrier;
            }
        }
    }

    // Pass 2: the goal, the start, and a picture for every cell.
    for (std::int32_t row = 0; row < MapRows; ++row) {
        for (std::int32_t column = 0; column < MapColumns; ++column) {
            CMapCell& cell = stageMap[row][column];
            // The goal and the start override whatever pass 1 put on those cells, so both are
            // always open.
            if (row == RandomGoalY && column == RandomGoalX) {
                cell.kind = cellGoal;
                cell.tile = GoalTile;
            } else if (row == FixedStartY && column == FixedStartX) {
                cell.kind = cellFloor;
                cell.tile = DrawBelow(FloorTileCount);
                startX = column;
                startY = row;
            } else if (cell.kind == cellWall) {
                cell.tile = DrawBelow(WallTileCount) + WallTileFirst;
            } else if (cell.kind == cellBarrier) {
                cell.tile = BarrierTile;
            } else if ((RandNext() & 31u) == 0) {
                cell.kind = cellBlock;
                cell.tile = DrawBelow(BlockTileCount);
            } else {
                cell.kind = cellFloor;
                cell.tile = DrawBelow(FloorTileCount);
            }
        }
    }
}

void PlaceRandomPrize() {
    CMapCell* candidates[MaxPrizeCandidates];
    std::int32_t count = 0;
    for (std::int32_t row = 0; row < MapRows; ++row) {
        for (std::int32_t column = 0; column < MapColumns; ++column) {
            // Rows and columns 0 to 2 around the goal are left out.
            const bool inCorner = row < PrizeFreeCorner && column < PrizeFreeCorner;
            if (stageMap[row][column].kind == cellBlock && !inCorner && count < MaxPrizeCandidates) {
                candidates[count++] = &stageMap[row][column];
            }
        }
    }
    // A map without any eligible block gets no prize.
    if (count == 0) {
        return;
    }
    // For example, with 10 candidates, DrawBelow gives an index from 0 to 9.
    CMapCell* chosen = candidates[DrawBelow(count)];
    chosen->hasPrize = 1;
    chosen->tile = PrizeBlockTile;
}
