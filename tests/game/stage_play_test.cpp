/*
 * Tests the stage-play rules by building maps by hand, placing the character and objects, and
 * driving UpdateStage one frame at a time with chosen key records held. Every test shares the
 * game's globals (stageMap, savedMap, objects, player, spawnTick, lives, playStatus, trophies),
 * and the fixture resets them through BeginGame before each test. SetMap must come before
 * PutPlayer and AddMonster, because it rewrites the map and moves the character to the start. The
 * tests cover input resolution, entering cells, prizes, the seeded monster sequence, monster
 * movement and animation, death, restart, clearing, trophies and the ending.
 */
#include "game/screens/stage_play.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/base/game_state.h"
#include "game/screens/ending.h"
#include "game/world/play_session.h"
#include "stage_fixture.h"

namespace {

using stage_test::BeginGame;
using stage_test::HoldKeys;
using stage_test::LoggedTexts;

using Rows = std::vector<std::string>;

// Row 0 is all wall so that the monsters that keep arriving slide away above the map.
const Rows openField = {
    "####################", "....................", "....................", "....................",
    "....................", "....................", "....................", "....................",
    "....................", "....................", "....................", "....................",
    "....................", "..................@.", "....................",
};

class StagePlay : public ::testing::Test {
protected:
    // BeginGame(1) puts the game at stage 1 before each test; the state it leaves in gameState is
    // kept in savedGameState.
    void SetUp() override {
        BeginGame(1);
        savedGameState = gameState;
    }
    void TearDown() override { stage_test::ReleaseAllKeys(); }

    // Replaces the built map: "." floor, "#" wall, "+" block, "%" barrier, "G" goal,
    // "P" the prize's block, "@" the start.
    static void SetMap(const Rows& rows) {
        // rows must hold at least MapRows strings of at least MapColumns characters; openField has
        // 15 rows of 20, which matches the bounds the edge cases below rely on.
        for (int row = 0; row < MapRows; ++row) {
            for (int column = 0; column < MapColumns; ++column) {
                CMapCell& cell = stageMap[row][column];
                // Each cell is first reset to plain floor, so any symbol not in the switch,
                // including '.', leaves floor.
                cell = {0, cellFloor, 0};
                switch (rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]) {
                case '#':
                    cell.kind = cellWall;
                    break;
                case '+':
                    cell.kind = cellBlock;
                    break;
                case '%':
                    cell.kind = cellBarrier;
                    break;
                case 'G':
                    cell.kind = cellGoal;
                    break;
                case 'P':
                    // The prize's block is a block cell whose flag the tests later read back
                    // through hasPrize.
                    cell = {3, cellBlock, 1};
                    break;
                // The start cell stays floor; if several '@' appear, the last in row order wins,
                // and with none the previous start is kept.
                case '@':
                    startX = column;
                    startY = row;
                    break;
                default:
                    break;
                }
            }
        }
        // savedMap gets the same layout; the restart test shows a restart copies savedMap back, so
        // edits made only to stageMap after SetMap are lost on restart.
        std::memcpy(savedMap, stageMap, sizeof savedMap);
        // Moving the character to the start here is why PutPlayer must follow SetMap.
        player.tileX = startX;
        player.tileY = startY;
    }

    static void PutPlayer(std::int32_t column, std::int32_t row) {
        player.tileX = column;
        player.tileY = row;
    }

    // New objects go on the head of the chain: the spawn tests find the newer monster at GetHead()
    // and the older one at its next.
    static CGameObj* AddMonster(std::int32_t kind, std::int32_t column, std::int32_t row) {
        CGameObj* m = objects.Add();
        m->kind = kind;
        m->tileX = column;
        m->tileY = row;
        return m;
    }

    // Runs frames with the given records held.
    static void Frames(int count, std::initializer_list<int> held = {}) {
        // Keys are set before every UpdateStage, so Frames(1) with nothing held releases all
        // arrows and makes the next held key a fresh press.
        for (int i = 0; i < count; ++i) {
            HoldKeys(held);
            UpdateStage();
        }
    }

    static int MonsterCount() {
        int count = 0;
        for (CGameObj* o = objects.GetHead(); o != nullptr; o = o->next) {
            // Dead objects stay in the chain, so only live non-prize objects are counted.
            count += o->alive != 0 && o->kind != kindPrize;
        }
        return count;
    }

    int savedGameState = 0;
};

TEST_F(StagePlay, FreshPressesResolveRightOverLeftDownOverUpAndHorizontalFirst) {
    struct Case {
        std::initializer_list<int> held;
        int dx;
        int dy;
    };
    const Case cases[] = {
        {{KeyLeft}, -1, 0},          {{KeyRight}, 1, 0},       {{KeyUp}, 0, -1},          {{KeyDown}, 0, 1},
        {{KeyLeft, KeyRight}, 1, 0}, {{KeyUp, KeyDown}, 0, 1}, {{KeyRight, KeyUp}, 1, 0}, {{KeyLeft, KeyDown}, -1, 0},
    };
    SetMap(openField);
    for (const Case& c : cases) {
        // Starting each case from the same cell makes the expected position simply (10 + dx, 7 +
        // dy).
        PutPlayer(10, 7);
        Frames(1);  // releases everything so that the next frame is a fresh press
        Frames(1, c.held);
        // The pointer difference gives the case's index, so a failure names the case.
        EXPECT_EQ(player.tileX, 10 + c.dx) << "case " << (&c - cases);
        EXPECT_EQ(player.tileY, 7 + c.dy) << "case " << (&c - cases);
    }
}

// Holding right moves on the fresh press (frame 1) and then again on every fifth held frame
// (frames 6 and 11), giving columns 3,3,3,3,3,4,4,4,4,4,5,5.
TEST_F(StagePlay, HeldArrowRepeatsEveryFiveFramesAndFreshPressesWin) {
    SetMap(openField);
    PutPlayer(2, 7);
    std::vector<int> columns;
    for (int i = 0; i < 12; ++i) {
        Frames(1, {KeyRight});
        columns.push_back(player.tileX);
    }
    EXPECT_EQ(columns, (std::vector<int>{3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 5, 5}));

    // Up pressed while right is held: only the fresh press counts in that frame...
    Frames(1, {KeyRight, KeyUp});
    EXPECT_EQ(player.tileX, 5);
    EXPECT_EQ(player.tileY, 6);
    // ...and the repeat of both held arrows then goes right.
    Frames(4, {KeyRight, KeyUp});
    EXPECT_EQ(player.tileX, 5);
    // Frame 18 is the fifth frame after the up press; with both arrows held, horizontal wins.
    Frames(1, {KeyRight, KeyUp});
    EXPECT_EQ(player.tileX, 6);
    EXPECT_EQ(player.tileY, 6);
}

TEST_F(StagePlay, EnteringCellsByKind) {
    struct Case {
        char symbol;
        std::int32_t entered;
        std::int32_t kindAfter;
    };
    const Case cases[] = {
        {'.', 1, cellFloor}, {'G', 1, cellGoal}, {'#', 0, cellWall}, {'%', 0, cellBarrier}, {'+', 0, cellFloor},
    };
    for (const Case& c : cases) {
        Rows rows = openField;
        // rows is indexed [row][column] while TryEnterCell takes (column, row); both name cell (6,
        // 5).
        rows[5][6] = c.symbol;
        SetMap(rows);
        EXPECT_EQ(TryEnterCell(6, 5), c.entered) << c.symbol;
        EXPECT_EQ(stageMap[5][6].kind, c.kindAfter) << c.symbol;
    }
    // A broken block shows floor (column + row) mod 8.
    Rows rows = openField;
    rows[9][7] = '+';
    SetMap(rows);
    // A nonzero tile makes the change visible: (7 + 9) % 8 = 0.
    stageMap[9][7].tile = 5;
    EXPECT_EQ(TryEnterCell(7, 9), 0);
    EXPECT_EQ(stageMap[9][7].tile, (7 + 9) % 8);
    // The first call broke the block into floor, so the second enters.
    EXPECT_EQ(TryEnterCell(7, 9), 1);

    // One past each edge of the 20 by 15 map: columns -1 and 20, rows -1 and 15.
    for (auto [column, row] : {std::pair{-1, 3}, {20, 3}, {3, -1}, {3, 15}}) {
        EXPECT_EQ(TryEnterCell(column, row), 0) << column << "," << row;
    }
}

// The wall at (11, 7) refuses the step and resets holdCount; the block at (9, 7) is broken without
// the character moving, and only the next fresh press steps onto it.
TEST_F(StagePlay, BlockedStepKeepsPlaceButRestartsTheHoldCount) {
    Rows rows = openField;
    rows[7][11] = '#';
    rows[7][9] = '+';
    SetMap(rows);
    PutPlayer(10, 7);
    Frames(1, {KeyRight});
    EXPECT_EQ(player.tileX, 10);
    EXPECT_EQ(player.holdCount, 0);
    Frames(1);
    Frames(1, {KeyLeft});
    EXPECT_EQ(player.tileX, 10) << "breaking a block does not move";
    EXPECT_EQ(stageMap[7][9].kind, cellFloor);
    Frames(1);
    Frames(1, {KeyLeft});
    EXPECT_EQ(player.tileX, 9);
}

// Breaking the prize block leaves floor without the flag and puts a prize object with frame 6 on
// the cell; stepping onto it adds a life, sets prizeTaken and removes the object.
TEST_F(StagePlay, PrizeBlockFreesThePrizeWhichGivesALife) {
    Rows rows = openField;
    rows[7][9] = 'P';
    SetMap(rows);
    PutPlayer(10, 7);
    Frames(1, {KeyLeft});
    EXPECT_EQ(player.tileX, 10);
    EXPECT_EQ(stageMap[7][9].kind, cellFloor);
    EXPECT_EQ(stageMap[7][9].hasPrize, 0);
    CGameObj* prize = FindObjectAt(9, 7);
    ASSERT_NE(prize, nullptr);
    EXPECT_EQ(prize->kind, kindPrize);
    EXPECT_EQ(prize->frame, 6);

    // Clearing the log first leaves only this step's messages in LoggedTexts.
    ClearMessages();
    Frames(1);
    Frames(1, {KeyLeft});
    EXPECT_EQ(player.tileX, 9);
    EXPECT_EQ(lives, 3);
    EXPECT_EQ(prizeTaken, 1);
    EXPECT_EQ(FindObjectAt(9, 7), nullptr);
    EXPECT_EQ(LoggedTexts(), (std::vector<std::string>{"You are blessed.", "You gain a life."}));
    EXPECT_EQ(playStatus, PlayPlaying);
}

TEST_F(StagePlay, PrizeBlockWithAFullPoolStaysAndLosesItsPrize) {
    Rows rows = openField;
    rows[7][9] = 'P';
    SetMap(rows);
    // Adding until Add returns null fills every slot of the pool.
    while (objects.Add() != nullptr) {
    }
    // With no free slot the block is not broken, yet its prize flag is cleared.
    EXPECT_EQ(TryEnterCell(9, 7), 0);
    EXPECT_EQ(stageMap[7][9].kind, cellBlock);
    EXPECT_EQ(stageMap[7][9].hasPrize, 0);
    objects.Clear();
    // Once there is room, the same block breaks to plain floor and no prize object appears.
    EXPECT_EQ(TryEnterCell(9, 7), 0);
    EXPECT_EQ(stageMap[7][9].kind, cellFloor);
    EXPECT_EQ(objects.GetHead(), nullptr) << "the lost prize does not come back";
}

TEST_F(StagePlay, MonstersArriveEveryNineFramesFromTheSeededSequence) {
    // The first draws of the stage-1 seed are recorded, then the seed is reset so the game draws
    // the same numbers.
    RandSeed(StageSeed(1));
    std::uint32_t draws[6];
    for (std::uint32_t& d : draws) {
        d = RandNext();
    }
    RandSeed(StageSeed(1));

    // Frame 1 adds nothing; the first monster arrives on frame 2 and the next on frame 11, nine
    // frames later.
    Frames(1);
    EXPECT_EQ(objects.GetHead(), nullptr);
    Frames(1);
    CGameObj* first = objects.GetHead();
    ASSERT_NE(first, nullptr);
    // Each monster takes two draws: the first gives its column (mod 20), the second's lowest bit
    // its kind.
    EXPECT_EQ(first->tileX, static_cast<std::int32_t>(draws[0] % 20));
    EXPECT_EQ(first->kind, static_cast<std::int32_t>(draws[1] & 1));
    EXPECT_EQ(first->tileY, -1);
    // A new monster is updated in the frame it appears, so its animCount is already 1.
    EXPECT_EQ(first->animCount, 1) << "updated in the frame it appears";

    Frames(8);
    EXPECT_EQ(objects.GetHead(), first);
    Frames(1);
    CGameObj* second = objects.GetHead();
    ASSERT_NE(second, first);
    EXPECT_EQ(second->tileX, static_cast<std::int32_t>(draws[2] % 20));
    EXPECT_EQ(second->kind, static_cast<std::int32_t>(draws[3] & 1));
}

TEST_F(StagePlay, FullPoolAddsNoMonsterAndDrawsNoNumbers) {
    RandSeed(StageSeed(1));
    std::uint32_t draws[4];
    for (std::uint32_t& d : draws) {
        d = RandNext();
    }
    RandSeed(StageSeed(1));
    while (objects.Add() != nullptr) {
    }
    CGameObj* const headBefore = objects.GetHead();
    // With the pool full, SpawnMonster adds nothing and draws no numbers, which is why the next
    // two monsters take draws 0 to 3.
    SpawnMonster();
    EXPECT_EQ(objects.GetHead(), headBefore);
    // The monsters that find room next take the numbers the dropped one would have.
    objects.Clear();
    SpawnMonster();
    SpawnMonster();
    const CGameObj* second = objects.GetHead();
    ASSERT_NE(second, nullptr);
    const CGameObj* first = second->next;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->tileX, static_cast<std::int32_t>(draws[0] % 20));
    EXPECT_EQ(first->kind, static_cast<std::int32_t>(draws[1] & 1));
    EXPECT_EQ(second->tileX, static_cast<std::int32_t>(draws[2] % 20));
    EXPECT_EQ(second->kind, static_cast<std::int32_t>(draws[3] & 1));
    EXPECT_EQ(second->tileY, -1);
}

// Blocks and walls block a monster; barriers, goals and floor do not. Another live monster and the
// prize block it, while the monster itself and dead objects do not. The one-cell ring just outside
// the map is open, and anything beyond it is blocked. (0, 0) is blocked because row 0 of openField
// is wall.
TEST_F(StagePlay, MonsterBlockingByCell) {
    Rows rows = openField;
    rows[3][1] = '+';
    rows[3][2] = '#';
    rows[3][3] = '%';
    rows[3][4] = 'G';
    SetMap(rows);
    CGameObj* self = AddMonster(kindMonsterRight, 8, 3);
    CGameObj* other = AddMonster(kindMonsterLeft, 9, 3);
    CGameObj* prize = AddMonster(kindPrize, 10, 3);
    CGameObj* dead = AddMonster(kindMonsterLeft, 11, 3);
    dead->alive = 0;
    struct Case {
        std::int32_t column;
        std::int32_t row;
        std::int32_t blocked;
    };
    const Case cases[] = {
        {1, 3, 1},  {2, 3, 1},  {3, 3, 0},  {4, 3, 0},  {5, 3, 0},  {8, 3, 0},  {9, 3, 1},  {10, 3, 1}, {11, 3, 0},
        {-1, 5, 0}, {20, 5, 0}, {5, -1, 0}, {5, 15, 0}, {-2, 5, 1}, {21, 5, 1}, {5, -2, 1}, {5, 16, 1}, {0, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsBlockedForMonster(c.column, c.row, self), c.blocked) << c.column << "," << c.row;
    }
    (void)other;
    (void)prize;
    PutPlayer(5, 3);
    EXPECT_EQ(IsBlockedForMonster(5, 3, self), 0) << "the character never blocks";
}

TEST_F(StagePlay, MonsterFallsSlidesRestsAndLeaves) {
    Rows rows = openField;
    rows[6][4] = '#';  // below the monster
    rows[5][5] = '+';  // beside it
    rows[7][4] = '%';
    SetMap(rows);
    PutPlayer(18, 13);
    objects.Clear();
    CGameObj* m = AddMonster(kindMonsterRight, 4, 4);
    // Move ticks come every 5th update; it falls onto row 5.
    for (int i = 0; i < 4; ++i) {
        UpdateObject(m);
    }
    EXPECT_EQ(m->tileY, 4);
    UpdateObject(m);
    EXPECT_EQ(m->tileY, 5);
    // Blocked below (wall) and beside (block): it rests four move ticks.
    for (int i = 0; i < 5; ++i) {
        UpdateObject(m);
    }
    EXPECT_EQ(m->aux, 4);
    stageMap[5][5].kind = cellFloor;
    // Twenty updates are four move ticks, which bring aux from 4 to 0 without a move even though
    // the side cell is now free.
    for (int i = 0; i < 20; ++i) {
        UpdateObject(m);
    }
    EXPECT_EQ(m->tileX, 4) << "still resting after 20 frames";
    EXPECT_EQ(m->aux, 0);
    for (int i = 0; i < 5; ++i) {
        UpdateObject(m);
    }
    EXPECT_EQ(m->tileX, 5) << "slides once its rest is over";

    // A left-walking monster at the left edge, blocked below, walks out of the map.
    CGameObj* left = AddMonster(kindMonsterLeft, 0, 13);
    stageMap[14][0].kind = cellWall;
    for (int i = 0; i < 5; ++i) {
        UpdateObject(left);
    }
    EXPECT_EQ(left->tileX, -1);
    EXPECT_EQ(left->alive, 0);
    EXPECT_GE(left->frame, 3);
    EXPECT_LE(left->frame, 5);
    // One falling off the bottom row leaves as well.
    CGameObj* bottom = AddMonster(kindMonsterRight, 10, 14);
    for (int i = 0; i < 5; ++i) {
        UpdateObject(bottom);
    }
    EXPECT_EQ(bottom->tileY, 15);
    EXPECT_EQ(bottom->alive, 0);
}

TEST_F(StagePlay, MonsterAnimationCycle) {
    SetMap(openField);
    CGameObj* right = AddMonster(kindMonsterRight, 5, 10);
    CGameObj* left = AddMonster(kindMonsterLeft, 5, 3);
    // The walls box both monsters in below and ahead, so only their animation changes.
    stageMap[11][5].kind = cellWall;
    stageMap[10][6].kind = cellWall;
    stageMap[4][5].kind = cellWall;
    stageMap[3][4].kind = cellWall;
    // The frame is expected[(update / 8) % 4]: update 8 gives 1, 16 gives 2, 24 gives 1, and 32
    // gives 0; left-walking monsters add 3.
    const int expected[4] = {0, 1, 2, 1};
    for (int update = 1; update <= 40; ++update) {
        UpdateObject(right);
        UpdateObject(left);
        ASSERT_EQ(right->frame, expected[(update / 8) % 4]) << update;
        ASSERT_EQ(left->frame, expected[(update / 8) % 4] + 3) << update;
    }
}

TEST_F(StagePlay, WalkingAnimationRunsEveryPlayingFrame) {
    SetMap(openField);
    struct Sample {
        int frame;  // playing frames since the start
        std::int32_t cell;
    };
    // The character's cell follows (frame / 7) % 4 over {0, 1, 0, 2}: frame 13 gives 1, 14 gives
    // 0, 21 gives 2, and 35 gives 5 % 4 = 1.
    const Sample samples[] = {{1, 0}, {6, 0}, {7, 1}, {13, 1}, {14, 0}, {20, 0}, {21, 2}, {27, 2}, {28, 0}, {35, 1}};
    int played = 0;
    for (const Sample& s : samples) {
        // Moving or not makes no difference to the cycle.
        Frames(s.frame - played, s.frame % 2 == 0 ? std::initializer_list<int>{KeyLeft} : std::initializer_list<int>{});
        played = s.frame;
        EXPECT_EQ(player.frame, s.cell) << "frame " << s.frame;
    }
}

TEST_F(StagePlay, NewerMonsterWinsACellBothWant) {
    Rows rows = openField;
    rows[5][4] = '#';
    SetMap(rows);
    // The older one wants to fall onto (5, 4), the newer one, blocked below, to slide there.
    CGameObj* older = AddMonster(kindMonsterRight, 5, 3);
    CGameObj* newer = AddMonster(kindMonsterRight, 4, 4);
    // animCount 4 makes the next update a move tick for both.
    older->animCount = 4;
    newer->animCount = 4;
    Frames(1);
    // The newer monster, at the head of the chain, takes (5, 4); the older one then finds it
    // occupied and slides right without resting.
    EXPECT_EQ(newer->tileX, 5);
    EXPECT_EQ(newer->tileY, 4);
    EXPECT_EQ(older->tileX, 6) << "finds the cell below taken and slides instead";
    EXPECT_EQ(older->tileY, 3);
    EXPECT_EQ(older->aux, 0);
}

TEST_F(StagePlay, MonsterAboveAWallSlidesAlongTheRowAboveTheMap) {
    // From row -1 the wall of row 0 stops falling, so the monster slides; the left-walking one at
    // column 0 leaves the map and dies.
    SetMap(openField);  // row 0 is all wall
    CGameObj* right = AddMonster(kindMonsterRight, 5, -1);
    CGameObj* left = AddMonster(kindMonsterLeft, 0, -1);
    right->animCount = 4;
    left->animCount = 4;
    Frames(1);
    EXPECT_EQ(right->tileX, 6);
    EXPECT_EQ(right->tileY, -1);
    EXPECT_EQ(right->alive, 1);
    EXPECT_EQ(left->tileX, -1);
    EXPECT_EQ(left->alive, 0) << "left the map at column -1";
}

TEST_F(StagePlay, MonsterFallingOntoTheCharacterKills) {
    SetMap(openField);
    PutPlayer(7, 8);
    CGameObj* m = AddMonster(kindMonsterRight, 7, 7);
    // The monster falls from (7, 7) onto the character at (7, 8) on this frame.
    m->animCount = 4;  // its next update is a move tick
    ClearMessages();
    Frames(1);
    EXPECT_EQ(playStatus, PlayDead);
    EXPECT_EQ(missed, 1);
    EXPECT_EQ(lives, 2) << "the restart takes the life, not the death";
    EXPECT_EQ(LoggedTexts(), (std::vector<std::string>{"You die."}));
    // Nothing moves while dead; the dead cells alternate every 7 frames.
    const std::int32_t tickBefore = spawnTick;
    Frames(7);
    EXPECT_EQ(spawnTick, tickBefore);
    EXPECT_EQ(m->tileY, 8);
    EXPECT_EQ(player.frame, 4);
    Frames(7);
    EXPECT_EQ(player.frame, 3);
}

TEST_F(StagePlay, SwappingCellsWithAMonsterDoesNotMeet) {
    SetMap(openField);
    // With the wall below it, the monster slides right into (7, 8) as the character steps left
    // into (6, 8); they swap cells and never share one.
    stageMap[9][6].kind = cellWall;  // keep the monster from falling
    PutPlayer(7, 8);
    CGameObj* m = AddMonster(kindMonsterRight, 6, 8);
    m->animCount = 4;
    Frames(1, {KeyLeft});
    EXPECT_EQ(player.tileX, 6);
    EXPECT_EQ(m->tileX, 7);
    EXPECT_EQ(playStatus, PlayPlaying);
}

TEST_F(StagePlay, GoalWinsOverAMonsterArrivingThere) {
    Rows rows = openField;
    rows[8][6] = 'G';
    SetMap(rows);
    PutPlayer(7, 8);
    // The monster falls into (6, 8) on the same frame the character steps onto the goal there; the
    // stage is cleared, not lost.
    CGameObj* m = AddMonster(kindMonsterRight, 6, 7);
    m->animCount = 4;
    ClearMessages();
    Frames(1, {KeyLeft});
    EXPECT_EQ(m->tileY, 8);
    EXPECT_EQ(playStatus, PlayCleared);
    EXPECT_EQ(LoggedTexts(), (std::vector<std::string>{"You win."}));
    EXPECT_EQ(trophies[0], 0) << "no prize, no trophy";
}

TEST_F(StagePlay, DeathsUseLivesUntilTheGameOver) {
    SetMap(openField);
    lives = 1;
    PutPlayer(7, 8);
    // Only savedMap is changed, so the block can appear only through a restart that copies
    // savedMap back.
    savedMap[3][3].kind = cellBlock;  // a block broken during the attempt
    AddMonster(kindMonsterRight, 7, 8);
    Frames(1);
    ASSERT_EQ(playStatus, PlayDead);

    ClearMessages();
    // With a life left, a key press after death restarts: one life is used, the map and start are
    // restored, the objects are emptied, and "You start." is logged.
    Frames(1, {KeyX});
    EXPECT_EQ(playStatus, PlayPlaying);
    EXPECT_EQ(lives, 0);
    EXPECT_EQ(stageMap[3][3].kind, cellBlock) << "the restart restores the map";
    EXPECT_EQ(player.tileX, startX);
    EXPECT_EQ(player.tileY, startY);
    EXPECT_EQ(objects.GetHead(), nullptr);
    EXPECT_EQ(LoggedTexts(), (std::vector<std::string>{"You start."}));

    // The second death comes with no lives left; idle frames keep the game in stage play, and the
    // action key moves it to game over with fadeFrames 5.
    AddMonster(kindMonsterRight, startX, startY);
    Frames(1);
    ASSERT_EQ(playStatus, PlayDead);
    Frames(3);
    EXPECT_EQ(gameState, StateStagePlay) << "waits for the action key";
    Frames(1, {KeyAction});
    EXPECT_EQ(gameState, StateGameOver);
    EXPECT_EQ(fadeFrames, 5);
    EXPECT_EQ(stateFrames, 0);
    EXPECT_EQ(playStatus, PlayDead);
    // Put back so the state left for TearDown is stage play.
    gameState = StateStagePlay;
    fadeFrames = 0;
}

TEST_F(StagePlay, RestartKeepsTheSpawnCount) {
    SetMap(openField);
    // spawnTick 49 with ten draws matches five monsters (ticks 2, 11, 20, 29, 38, 47 would be six;
    // the draws only need to move the generator away from the seed).
    spawnTick = 49;
    for (int i = 0; i < 10; ++i) {
        RandNext();  // as the monsters of the attempt so far would have
    }
    PutPlayer(7, 8);
    AddMonster(kindMonsterRight, 7, 8);
    Frames(1);
    ASSERT_EQ(playStatus, PlayDead);
    // The death frame still advances spawnTick from 49 to 50, and the restart keeps it.
    EXPECT_EQ(spawnTick, 50);
    Frames(1, {KeyAction});
    ASSERT_EQ(playStatus, PlayPlaying);
    Frames(5);
    EXPECT_EQ(objects.GetHead(), nullptr);
    // Ticks 51 to 55 add nothing; tick 56 (56 % 9 = 2) adds a monster whose column is the first
    // draw of the reseeded stage-1 sequence.
    Frames(1);
    ASSERT_NE(objects.GetHead(), nullptr) << "added at spawnTick 56, the 6th playing frame";
    RandSeed(StageSeed(1));
    EXPECT_EQ(objects.GetHead()->tileX, static_cast<std::int32_t>(RandNext() % 20));
}

TEST_F(StagePlay, StageTrophyNeedsThePrizeInTheSameAttempt) {
    Rows rows = openField;
    rows[13][16] = 'G';
    rows[13][19] = 'P';
    for (bool dieBetween : {false, true}) {
        BeginGame(3);
        SetMap(rows);
        // From the start at (18, 13): the press breaks the prize block at (19, 13), the release
        // makes the next press fresh, and it steps onto the prize.
        Frames(1, {KeyRight});  // frees the prize
        Frames(1);
        Frames(1, {KeyRight});  // takes it
        ASSERT_EQ(prizeTaken, 1);
        if (dieBetween) {
            AddMonster(kindMonsterRight, 19, 13);
            Frames(1);
            ASSERT_EQ(playStatus, PlayDead);
            Frames(1, {KeyAction});
            // Dying clears prizeTaken, so the trophy of stage 3 (trophies[2]) is lost.
            ASSERT_EQ(prizeTaken, 0);
        }
        // Both branches walk left from column 18 to the goal at column 16, two fresh presses.
        player.tileX = 18;
        Frames(1);
        Frames(1, {KeyLeft});
        Frames(1);
        Frames(1, {KeyLeft});
        ASSERT_EQ(playStatus, PlayCleared);
        EXPECT_EQ(trophies[2], dieBetween ? 0 : 1) << dieBetween;
        EXPECT_EQ(trophies[5], 0);
    }
}

TEST_F(StagePlay, LastStageTrophyNeedsAllFive) {
    Rows rows = openField;
    rows[13][17] = 'G';
    rows[13][19] = 'P';
    BeginGame(5);
    // With the trophies of stages 1 to 4 already set, clearing stage 5 with its prize sets
    // trophies[4] and also trophies[5].
    trophies[0] = trophies[1] = trophies[2] = trophies[3] = 1;
    SetMap(rows);
    Frames(1, {KeyRight});
    Frames(1);
    Frames(1, {KeyRight});
    Frames(1);
    Frames(1, {KeyLeft});
    Frames(1);
    Frames(1, {KeyLeft});
    ASSERT_EQ(playStatus, PlayCleared);
    EXPECT_EQ(trophies[4], 1);
    EXPECT_EQ(trophies[5], 1);
    const std::vector<std::string> log = LoggedTexts();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
              (std::vector<std::string>{"You win.", "トロフィー「オレンジジュース」をゲット！",
                                        "トロフィー「ヴィカ」をゲット！"}));
}

TEST_F(StagePlay, LeavingAClearedStage) {
    Rows rows = openField;
    rows[13][17] = 'G';
    SetMap(rows);
    CGameObj* monster = AddMonster(kindMonsterRight, 3, 5);
    // The goal at (17, 13) is one step left of the start.
    Frames(1, {KeyLeft});
    ASSERT_EQ(playStatus, PlayCleared);
    const std::int32_t tickBefore = spawnTick;
    const std::int32_t rowBefore = monster->tileY;
    // On a cleared stage the character's cell alternates 6, 5 every seven frames, while spawns and
    // monsters stay frozen.
    Frames(7);
    EXPECT_EQ(player.frame, 6);
    Frames(7);
    EXPECT_EQ(player.frame, 5);
    EXPECT_EQ(stage, 1);
    EXPECT_EQ(spawnTick, tickBefore) << "no monster arrives on a cleared stage";
    EXPECT_EQ(monster->tileY, rowBefore) << "nor does one move";

    // The monsters of the new stage draw from the start of its seed's sequence, not from
    // where building its map left the generator.
    RandSeed(StageSeed(2));
    // The column of the first monster that stage 2 should add, from the start of its seed's
    // sequence.
    const std::uint32_t column = RandNext() % 20;

    ClearMessages();
    Frames(1, {KeyAction});
    EXPECT_EQ(stage, 2);
    EXPECT_EQ(playStatus, PlayPlaying);
    // The next stage starts with spawnTick 0, so its first monster arrives on the second frame.
    EXPECT_EQ(spawnTick, 0);
    EXPECT_EQ(LoggedTexts(), (std::vector<std::string>{"You start.", "[ Stage 2 ]"}));
    Frames(2);
    ASSERT_NE(objects.GetHead(), nullptr);
    EXPECT_EQ(objects.GetHead()->tileX, static_cast<std::int32_t>(column));
}

TEST_F(StagePlay, ClearingTheLastStageStartsTheEnding) {
    Rows rows = openField;
    rows[13][17] = 'G';
    for (std::uint8_t missedBefore : {std::uint8_t{0}, std::uint8_t{1}}) {
        BeginGame(5);
        // The ending trophy (trophies[6]) is set only when no death happened before the final
        // clear.
        missed = missedBefore;
        // A nonzero scroll shows that entering the ending resets creditsScroll to 0.
        creditsScroll = -300;
        SetMap(rows);
        Frames(1, {KeyLeft});
        ASSERT_EQ(playStatus, PlayCleared);
        Frames(1, {KeyX});
        EXPECT_EQ(gameState, StateEnding);
        EXPECT_EQ(creditsScroll, 0);
        EXPECT_EQ(stateFrames, 0);
        EXPECT_EQ(playStatus, PlayCleared);
        EXPECT_EQ(stage, 5);
        EXPECT_EQ(trophies[6], missedBefore == 0 ? 1 : 0);
    }
    // Put back so the state left for TearDown is stage play.
    gameState = StateStagePlay;
}

}  // namespace
