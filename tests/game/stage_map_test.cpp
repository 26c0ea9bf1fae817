/*
 * Checks stage building: the five fixed maps against a second transcription, the seed for each
 * stage, the random maps from stage 6 on, stage numbers below 1, and the random prize.
 * RebuildFixed and RebuildRandomWithoutPrize redo a build using only the generator and count their
 * draws, so a test can compare both the cells and how many numbers BuildStage took. Each test
 * saves the next number after its rebuild, lets BuildStage reseed and run, and then expects that
 * same next number. The build is also expected to leave savedMap equal to stageMap and to place
 * the start and the player at column 18, row 13.
 */
#include "game/world/stage_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game/screens/stage_play.h"
#include "game/world/objects.h"
#include "random/sfmt.h"

namespace {

// The five maps transcribed again, here row by row across the stages, so that a slip in
// either copy shows up as a difference.
const char* const mapRowsByStage[15][5] = {
    {"..#%............###.", "..+.................", "#..%................", "....#..#............",
     "..........#........."},
    {".G.%....+...........", ".....++.............", "#.G%.+.+.+..........", ".........+.+.+.+.+G.",
     "..+.......#........."},
    {".+##P++..........#..", ".G.....+.....+.+.+.+", "#.###........+.+..+.", "%.%...+.............",
     "......+++.#........."},
    {".+...+.....%.......#", "......#..%..........", "#.+#..+.+.+.........", "..........+.+.+.+.+.",
     "..........#.+.+.#.+."},
    {".#......#....#......", "......#..+..........", "#.##...............P", ".%%%#%#.............",
     ".%%#%%#...#......++."},
    {"........+......#..#.", "..#...#..%...#.#####", "#.+#.+.+.+.+.#.#.#.#", "....+.#.............",
     "....+.##..##...#...."},
    {"....++..#......#..#.", "...#...%.%..........", "#.##................", "%%%%#.#....P........",
     "%%%%#.##...+##.#...."},
    {"...##..........#....", "...#...%..#.#+++++.#", "#++#..+.+.+.#.+.++%#", "......#..........+..",
     "........#...++.#.#.."},
    {"..........#%........", "..++...%..+.........", "#.##................", "......#........+....",
     "...#.....#...+.#...."},
    {"..#....+..#.+++.....", ".......%..#%........", "#++#....#..+..+.....", "..#.+%%%%###%%%.....",
     ".........##+...#...."},
    {"...#......+.###...#.", ".#..#..%..#.#%#%%+##", "#.##....#...#%+%%#.#", "..#.#..........#%#%#",
     "+...#.######....#..."},
    {"+...#.....#......##.", "..........#.........", "#+.#....#...#....%.+", "..#+#####....#.#...+",
     "+.###......++#.###.."},
    {"...#...+..#.++####+#", "...#.#.+..#.#.#.##.#", "#.##........#.#.##.#", ".........++#.#.#.#.#",
     ".....##########.G#.."},
    {"....+.....#.......@.", ".P.....+..#.......@.", "#....+.+.+.+#....#@#", "..+..+.+.+.+.#...#@#",
     "P............#...#@#"},
    {"..#++#....#++.......", "...#......#+#+##.###", "#+++........++##.#+#", "++++.......#+++#+#+#",
     ".++++............#+#"},
};

// One cell of a rebuilt map, holding tile, kind and prize flag as plain numbers that must equal
// the built cell's fields.
struct ExpectedCell {
    std::int32_t tile;
    std::int32_t kind;
    std::int32_t hasPrize;
};

// A rebuilt 15 by 20 map, plus the count of generator draws it took and where '@' was found; -1
// means no start symbol was seen.
struct ExpectedStage {
    ExpectedCell cells[15][20];
    int draws = 0;
    int startColumn = -1;
    int startRow = -1;
};

// The built map against the rebuild, cell by cell; the first differing cell is named.
void ExpectMapEquals(const ExpectedStage& expected) {
    // Stops at the first differing cell, since a failed ASSERT returns from this function.
    for (int row = 0; row < 15; ++row) {
        for (int column = 0; column < 20; ++column) {
            const CMapCell& got = stageMap[row][column];
            const ExpectedCell& want = expected.cells[row][column];
            ASSERT_TRUE(got.tile == want.tile && got.kind == want.kind && got.hasPrize == want.hasPrize)
                << "row " << row << " column " << column << ": got tile " << got.tile << " kind " << got.kind
                << " prize " << got.hasPrize << ", want " << want.tile << " " << want.kind << " " << want.hasPrize;
        }
    }
}

// Builds a fixed stage from the symbol rules with the generator alone.
ExpectedStage RebuildFixed(int stageNumber) {
    ExpectedStage out{};
    // The seed is seeds[n % 5] + n; for example, stage 1 gives 326 + 1 = 327.
    const std::int32_t seeds[5] = {1, 326, 4649, 634, 9999};
    RandSeed(static_cast<std::uint32_t>(seeds[stageNumber % 5] + stageNumber));
    auto next = [&out] {
        ++out.draws;
        return RandNext();
    };
    for (int row = 0; row < 15; ++row) {
        for (int column = 0; column < 20; ++column) {
            ExpectedCell& cell = out.cells[row][column];
            // Rows are indexed first here, so stage n's symbol is mapRowsByStage[row][n -
            // 1][column].
            switch (mapRowsByStage[row][stageNumber - 1][column]) {
            // Walls ('#') draw tiles 9 to 15, blocks ('+') 0 to 5 and floors 0 to 23; barriers,
            // the goal and the prize use fixed tiles and take no draw.
            case '#':
                cell = {static_cast<std::int32_t>(next() % 7 + 9), 2, 0};
                break;
            case '+':
                cell = {static_cast<std::int32_t>(next() % 6), 1, 0};
                break;
            case '%':
                cell = {16, 3, 0};
                break;
            case 'G':
                cell = {8, 4, 0};
                break;
            case 'P':
                cell = {3, 1, 1};
                break;
            // The start is a floor cell and takes its draw like any other floor.
            case '@':
                out.startColumn = column;
                out.startRow = row;
                cell = {static_cast<std::int32_t>(next() % 24), 0, 0};
                break;
            default:
                cell = {static_cast<std::int32_t>(next() % 24), 0, 0};
                break;
            }
        }
    }
    return out;
}

class StageBuilding : public ::testing::Test {
protected:
    void SetUp() override {
        savedStage = stage;
        std::memset(&player, 0, sizeof player);
    }
    void TearDown() override { stage = savedStage; }

    static void Build(std::int32_t n) {
        stage = n;
        BuildStage(n);
    }

    std::int32_t savedStage = 0;
};

TEST_F(StageBuilding, FixedStagesMatchAnIndependentBuild) {
    // Each count is 300 cells minus those marked '%', 'G' or 'P', which draw nothing.
    const int expectedDraws[5] = {294, 286, 291, 279, 290};
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE("stage " + std::to_string(n));
        const ExpectedStage expected = RebuildFixed(n);
        EXPECT_EQ(expected.draws, expectedDraws[n - 1]);
        // The next number after the rebuild; BuildStage gives the same one only if it drew the
        // same count of numbers.
        const std::uint32_t nextAfterExpected = RandNext();

        // Nonzero values that building must leave alone.
        player.frame = 4;
        player.holdCount = 9;
        Build(n);
        EXPECT_EQ(RandNext(), nextAfterExpected) << "the build drew a different count of numbers";
        ExpectMapEquals(expected);
        // The build keeps a copy of the map in savedMap.
        EXPECT_EQ(std::memcmp(savedMap, stageMap, sizeof stageMap), 0);
        EXPECT_EQ(startX, 18);
        EXPECT_EQ(startY, 13);
        EXPECT_EQ(expected.startColumn, 18);
        EXPECT_EQ(expected.startRow, 13);
        EXPECT_EQ(player.tileX, 18);
        EXPECT_EQ(player.tileY, 13);
        EXPECT_EQ(stageMap[13][18].kind, cellFloor);
        EXPECT_EQ(player.frame, 4) << "building touches only the player's cell";
        EXPECT_EQ(player.holdCount, 9);
    }
}

TEST_F(StageBuilding, MapsHoldOneStartGoalAndPrizeAndKnownSymbolsOnly) {
    // Only these symbols are allowed; the rebuild's default case would read any other symbol as
    // floor.
    const std::string known = ".#+%GP@";
    for (int n = 0; n < 5; ++n) {
        int starts = 0;
        int goals = 0;
        int prizes = 0;
        for (int row = 0; row < 15; ++row) {
            // stageMaps holds the maps indexed by stage first, the opposite of mapRowsByStage.
            ASSERT_EQ(std::strlen(stageMaps[n][row]), 20u);
            for (int column = 0; column < 20; ++column) {
                const char symbol = stageMaps[n][row][column];
                EXPECT_NE(known.find(symbol), std::string::npos) << symbol;
                starts += symbol == '@';
                goals += symbol == 'G';
                prizes += symbol == 'P';
            }
        }
        EXPECT_EQ(starts, 1) << n;
        EXPECT_EQ(goals, 1) << n;
        EXPECT_EQ(prizes, 1) << n;
        EXPECT_EQ(stageMaps[n][13][18], '@') << n;
    }
}

TEST_F(StageBuilding, SeedsFollowTheStageNumber) {
    // Entry n is stage n's seed: stage 4 is 9999 + 4 = 10003 and stage 5 is 1 + 5 = 6; entry 0 is
    // not checked.
    const std::uint32_t expected[6] = {0, 327, 4651, 637, 10003, 6};
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(StageSeed(n), expected[n]) << n;
    }
    // The first draw of stage 1 picks the floor of row 0, column 0.
    RandSeed(327);
    const std::uint32_t first = RandNext();
    Build(1);
    EXPECT_EQ(stageMap[0][0].tile, static_cast<std::int32_t>(first % 24));
}

TEST_F(StageBuilding, RebuildingGivesTheSameMapWhateverWasDrawnBetween) {
    Build(3);
    CMapCell first[15][20];
    std::memcpy(first, stageMap, sizeof first);
    // Changes the generator state and a map cell between the two builds; the second build must
    // depend on neither.
    RandSeed(12345);
    for (int i = 0; i < 1000; ++i) {
        RandNext();
    }
    stageMap[4][4].kind = cellGoal;
    Build(3);
    EXPECT_EQ(std::memcmp(first, stageMap, sizeof first), 0);
}

// A random map rebuilt from its two passes with the generator alone (prize left out).
ExpectedStage RebuildRandomWithoutPrize(int stageNumber) {
    ExpectedStage out{};
    const std::int32_t seeds[5] = {1, 326, 4649, 634, 9999};
    RandSeed(static_cast<std::uint32_t>(seeds[stageNumber % 5] + stageNumber));
    auto next = [&out] {
        ++out.draws;
        return RandNext();
    };
    // The skip counter starts at 0 to 3, taken from the first draw.
    std::uint32_t counter = next() & 3;
    // First pass: one spot for each 2 by 2 square; every third spot by the counter is skipped,
    // otherwise two draws shift it by 0 or 1 in each direction and, if it stays on the map, a
    // third draw makes it a barrier one time in four and a wall otherwise. Only row 14 plus 1 can
    // leave the map, so there the third draw is not taken.
    for (int row = 0; row < 15; row += 2) {
        for (int column = 0; column < 20; column += 2) {
            // Starting from 1, for example, the first spot makes the counter 2 and is used, and
            // the second makes it 3 and is skipped.
            if (++counter % 3 == 0) {
                continue;
            }
            const int dx = static_cast<int>(next() & 1);
            const int dy = static_cast<int>(next() & 1);
            if (row + dy < 15 && column + dx < 20) {
                out.cells[row + dy][column + dx].kind = (next() & 3) == 0 ? 3 : 2;
            }
        }
    }
    for (int row = 0; row < 15; ++row) {
        for (int column = 0; column < 20; ++column) {
            ExpectedCell& cell = out.cells[row][column];
            // The goal and the start override whatever the first pass put there; the goal takes no
            // draw and the start takes one.
            if (row == 1 && column == 0) {
                cell = {8, 4, 0};
            } else if (row == 13 && column == 18) {
                cell = {static_cast<std::int32_t>(next() % 24), 0, 0};
            } else if (cell.kind == 2) {
                cell.tile = static_cast<std::int32_t>(next() % 7 + 9);
            } else if (cell.kind == 3) {
                cell.tile = 16;
            } else if ((next() & 31) == 0) {
                cell = {static_cast<std::int32_t>(next() % 6), 1, 0};
            } else {
                cell = {static_cast<std::int32_t>(next() % 24), 0, 0};
            }
        }
    }
    return out;
}

TEST_F(StageBuilding, RandomMapMatchesAnIndependentBuild) {
    for (int n = 6; n <= 12; ++n) {
        SCOPED_TRACE("stage " + std::to_string(n));
        ExpectedStage expected = RebuildRandomWithoutPrize(n);
        // The prize goes to a block outside the goal's corner, picked by one more draw.
        std::vector<ExpectedCell*> candidates;
        for (int row = 0; row < 15; ++row) {
            for (int column = 0; column < 20; ++column) {
                // Candidates are blocks taken in row-major order, excluding the cells in rows and
                // columns 0 to 2.
                if (expected.cells[row][column].kind == 1 && !(row < 3 && column < 3)) {
                    candidates.push_back(&expected.cells[row][column]);
                }
            }
        }
        if (!candidates.empty()) {
            // One draw taken modulo the candidate count; with no candidates no draw is taken.
            ExpectedCell& prize = *candidates[RandNext() % candidates.size()];
            prize.tile = 3;
            prize.hasPrize = 1;
        }
        const std::uint32_t nextAfterExpected = RandNext();

        Build(n);
        EXPECT_EQ(RandNext(), nextAfterExpected) << "the build drew a different count of numbers";
        ExpectMapEquals(expected);
    }
}

// Random maps: checked against their rules, since play never builds them.
TEST_F(StageBuilding, RandomMapsKeepGoalStartAndOnePrizeOutsideTheCorner) {
    for (int n = 6; n <= 40; ++n) {
        SCOPED_TRACE("stage " + std::to_string(n));
        Build(n);
        // The goal is at row 1, column 0 with tile 8, and the start is a floor cell at row 13,
        // column 18.
        EXPECT_EQ(stageMap[1][0].kind, cellGoal);
        EXPECT_EQ(stageMap[1][0].tile, 8);
        EXPECT_EQ(stageMap[13][18].kind, cellFloor);
        EXPECT_EQ(startX, 18);
        EXPECT_EQ(startY, 13);
        int prizes = 0;
        int blocksOutsideCorner = 0;
        for (int row = 0; row < 15; ++row) {
            for (int column = 0; column < 20; ++column) {
                const CMapCell& cell = stageMap[row][column];
                const bool corner = row < 3 && column < 3;
                if (cell.kind == cellBlock && !corner) {
                    ++blocksOutsideCorner;
                }
                if (cell.hasPrize != 0) {
                    ++prizes;
                    EXPECT_EQ(cell.kind, cellBlock);
                    EXPECT_EQ(cell.tile, 3);
                    EXPECT_FALSE(corner);
                }
                switch (cell.kind) {
                case cellFloor:
                    EXPECT_LT(cell.tile, 24);
                    break;
                case cellWall:
                    EXPECT_TRUE(cell.tile >= 9 && cell.tile <= 15);
                    break;
                case cellBarrier:
                    EXPECT_EQ(cell.tile, 16);
                    break;
                case cellBlock:
                    EXPECT_LT(cell.tile, 6);
                    break;
                default:
                    break;
                }
            }
        }
        // Exactly one prize when any block lies outside the corner, and none otherwise.
        EXPECT_EQ(prizes, blocksOutsideCorner > 0 ? 1 : 0);
        EXPECT_EQ(std::memcmp(savedMap, stageMap, sizeof stageMap), 0);
    }
}

// Play never builds a stage below 1; such a number gets a random map instead of reading
// outside the fixed maps or the seed table.
TEST_F(StageBuilding, StageNumbersBelowOneBuildARandomMap) {
    struct Case {
        std::int32_t n;
        std::uint32_t seed;
    };
    // Each seed is expected to be the table entry for n's remainder by 5, taken in 0 to 4, plus n:
    // 0 gives 1, -1 gives 9999 - 1 = 9998, and -12 gives 634 - 12 = 622.
    for (const Case c : {Case{0, 1}, Case{-1, 9998}, Case{-12, 622}}) {
        SCOPED_TRACE("stage " + std::to_string(c.n));
        EXPECT_EQ(StageSeed(c.n), c.seed);
        Build(c.n);
        EXPECT_EQ(stageMap[1][0].kind, cellGoal);
        EXPECT_EQ(stageMap[13][18].kind, cellFloor);
        EXPECT_EQ(player.tileX, 18);
        EXPECT_EQ(player.tileY, 13);
        EXPECT_EQ(std::memcmp(savedMap, stageMap, sizeof stageMap), 0);
    }
}

TEST_F(StageBuilding, RandomPrizeWithoutCandidatesDrawsNothing) {
    // On the zeroed map, only the cells set below count as blocks.
    std::memset(stageMap, 0, sizeof stageMap);
    // Blocks at the edges of the goal's corner (rows and columns 0 to 2) are no candidates.
    const int corner[][2] = {{0, 0}, {0, 2}, {2, 0}, {2, 2}};
    for (const auto& cell : corner) {
        stageMap[cell[0]][cell[1]].kind = cellBlock;
    }
    RandSeed(99);
    // The first number after seed 99; PlaceRandomPrize must leave it undrawn.
    const std::uint32_t expectedNext = RandNext();
    RandSeed(99);
    PlaceRandomPrize();
    EXPECT_EQ(RandNext(), expectedNext);
    for (const auto& cell : corner) {
        EXPECT_EQ(stageMap[cell[0]][cell[1]].hasPrize, 0) << cell[0] << "," << cell[1];
    }

    // With candidates, the draw picks among them in visiting order.
    std::memset(stageMap, 0, sizeof stageMap);
    stageMap[5][7].kind = cellBlock;
    stageMap[9][2].kind = cellBlock;
    RandSeed(99);
    // (5, 7) comes before (9, 2) in row-major order, so index 0 picks (5, 7).
    const std::uint32_t pick = RandNext() % 2;
    RandSeed(99);
    PlaceRandomPrize();
    const CMapCell& chosen = pick == 0 ? stageMap[5][7] : stageMap[9][2];
    const CMapCell& other = pick == 0 ? stageMap[9][2] : stageMap[5][7];
    EXPECT_EQ(chosen.hasPrize, 1);
    EXPECT_EQ(chosen.tile, 3);
    EXPECT_EQ(other.hasPrize, 0);
}

}  // namespace
