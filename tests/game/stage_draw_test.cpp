/*
 * Checks how a built stage is drawn: map cells, broken prize blocks, objects and the character,
 * the status line and the frames-per-second line. The fixture replaces the stage's cell picture
 * tables with solid 16 by 16 pictures, each coloured by its table and cell, so the middle pixel of
 * any map cell names the table and cell drawn there. SetUp saves the picture tables, stage and
 * lives, and clears the objects and the player. TearDown restores them and switches the fps line
 * off, so later tests see the globals as they were.
 */
#include "game/screens/stage_draw.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/app/scene.h"
#include "game/app/startup.h"
#include "game/base/frame_meter.h"
#include "game/base/game_state.h"
#include "game/base/pictures.h"
#include "game/base/text.h"
#include "game/screens/stage_play.h"
#include "game/world/play_session.h"
#include "game/world/stage_map.h"
#include "screen_fixture.h"

namespace {

// Every cell of the tables a stage uses becomes a solid picture of its own colour, so a
// pixel tells which table and cell was drawn there.
class StageDrawing : public HeadlessScreen {
protected:
    // Only the first 24 cells of these tables are replaced; all other tables and cells keep their
    // pictures.
    static constexpr int UsedTables[] = {0, 1, 2, 3, 5, 7, 8};
    static constexpr int CellsPerFixtureTable = 24;

    void SetUp() override {
        HeadlessScreen::SetUp();
        std::memcpy(savedCells, cellGraphs, sizeof savedCells);
        for (int table : UsedTables) {
            for (int cell = 0; cell < CellsPerFixtureTable; ++cell) {
                cellGraphs[table][cell] = MakeSolid(CellColour(table, cell));
            }
        }
        savedStage = stage;
        savedLives = lives;
        objects.Clear();
        std::memset(&player, 0, sizeof player);
    }

    void TearDown() override {
        std::memcpy(cellGraphs, savedCells, sizeof savedCells);
        stage = savedStage;
        lives = savedLives;
        showFps = 0;
        objects.Clear();
        HeadlessScreen::TearDown();
    }

    // Red steps by 28 per table and green by 8 per cell, so for tables up to 8 and 24 cells both
    // stay within 0 to 255 (8 * 28 = 224, 23 * 8 = 184) and differ from table to table and from
    // cell to cell.
    static unsigned int CellColour(int table, int cell) { return MakeColor(table * 28, cell * 8, 200); }

    static int MakeSolid(unsigned int colour) {
        SetCreateDrawableGraphics(1);
        const int handle = CreateGraphic(16, 16, 0);
        SetCreateDrawableGraphics(0);
        SetDrawTarget(handle);
        DrawRectangle(0, 0, 16, 16, colour, 1);
        SetDrawTarget(BackScreen);
        return handle;
    }

    // The colour at the middle of a cell of the map.
    static int CellPixel(int column, int row) {
        // Cells are 16 pixels square, so column 2, row 3 is read at (40, 56).
        return platform::inspect::ReadPixel(BackScreen, 16 * column + 8, 16 * row + 8);
    }

    static int Expected(int table, int cell) { return static_cast<int>(CellColour(table, cell)); }

    // Sets the global stage as well, so that it matches the map being built.
    static void BuildAndPlace(std::int32_t n) {
        stage = n;
        BuildStage(n);
    }

    int savedCells[CellTableCount][CellsPerTable];
    std::int32_t savedStage = 0;
    std::int32_t savedLives = 0;
};

TEST_F(StageDrawing, MapCellsComeFromTheStagesTables) {
    struct Case {
        std::int32_t stage;
        int tileTable;
        int floorTable;
    };
    // Stages 1 and 4 draw non-floor cells from table 1 and floors from table 2; stage 5 uses
    // tables 7 and 8 instead.
    for (const Case c : {Case{1, 1, 2}, Case{4, 1, 2}, Case{5, 7, 8}}) {
        BuildAndPlace(c.stage);
        ClearDrawTarget();
        DrawStageMap();
        for (int row = 0; row < 15; ++row) {
            for (int column = 0; column < 20; ++column) {
                const CMapCell& cell = stageMap[row][column];
                // Every kind other than floor is drawn from the tile table at the cell's tile
                // index.
                const int table = cell.kind == cellFloor ? c.floorTable : c.tileTable;
                ASSERT_EQ(CellPixel(column, row), Expected(table, cell.tile))
                    << "stage " << c.stage << " row " << row << " column " << column;
            }
        }
    }
}

TEST_F(StageDrawing, BrokenBlockAndPrizeBlockPictures) {
    BuildAndPlace(2);
    // Stage 2's prize block stands at row 13, column 1.
    ASSERT_EQ(stageMap[13][1].hasPrize, 1);
    ClearDrawTarget();
    DrawStageMap();
    // While the prize is still held, the cell shows table 1, cell 3.
    EXPECT_EQ(CellPixel(1, 13), Expected(1, 3));
    TryEnterCell(1, 13);
    ClearDrawTarget();
    DrawStageMap();
    // Once entered, the cell is drawn as floor from table 2 with cell (column + row) % 8, here (1
    // + 13) % 8 = 6.
    EXPECT_EQ(CellPixel(1, 13), Expected(2, (1 + 13) % 8));
}

TEST_F(StageDrawing, ObjectsAndTheCharacter) {
    BuildAndPlace(2);
    CGameObj* prize = objects.Add();
    prize->kind = kindPrize;
    prize->tileX = 4;
    prize->tileY = 6;
    prize->frame = 6;
    CGameObj* monster = objects.Add();
    monster->kind = kindMonsterLeft;
    monster->frame = 4;
    monster->tileX = 9;
    monster->tileY = 3;
    CGameObj* dead = objects.Add();
    dead->kind = kindMonsterRight;
    dead->tileX = 11;
    dead->tileY = 3;
    dead->alive = 0;
    CGameObj* under = objects.Add();
    under->kind = kindMonsterRight;
    under->tileX = player.tileX;
    under->tileY = player.tileY;
    CGameObj* above = objects.Add();
    above->kind = kindMonsterRight;
    above->tileX = 15;
    // This monster sits one row above the map; the check below expects none of it to show in row
    // 0.
    above->tileY = -1;
    player.frame = 2;

    ClearDrawTarget();
    // The checks below expect the map first, then the objects, then the character on top.
    DrawStage();
    // A prize shows table 5, cell 1, and a monster going left shows table 3 at its frame, here
    // cell 4.
    EXPECT_EQ(CellPixel(4, 6), Expected(5, 1)) << "stage 2's prize, whatever its frame";
    EXPECT_EQ(CellPixel(9, 3), Expected(3, 4));
    EXPECT_EQ(CellPixel(11, 3), Expected(stageMap[3][11].kind == cellFloor ? 2 : 1, stageMap[3][11].tile))
        << "a dead object is not drawn";
    EXPECT_EQ(CellPixel(player.tileX, player.tileY), Expected(0, 2)) << "the character covers a monster";
    EXPECT_EQ(CellPixel(15, 0), Expected(stageMap[0][15].kind == cellFloor ? 2 : 1, stageMap[0][15].tile))
        << "a monster above the map is out of sight";
}

TEST_F(StageDrawing, StatusLineIsWhiteOnEveryFrame) {
    BuildAndPlace(3);
    lives = 4;
    SelectTextColor(TextYellow);
    ClearDrawTarget();
    DrawStage();
    // DrawStage leaves white selected even though yellow was selected before it.
    EXPECT_EQ(textColor, TextWhite);
    int white = 0;
    // Counts the white pixels in the status area, x 257 to 319 and y 0 to 23.
    for (int y = 0; y < 24; ++y) {
        for (int x = 257; x < 320; ++x) {
            white += platform::inspect::ReadPixel(BackScreen, x, y) == Rgb565(255, 255, 255);
        }
    }
    EXPECT_GT(white, 20);

    // The same texts through the text drawing, on a blank screen.
    const Snapshot status = Render([] {
        SelectTextColor(TextWhite);
        DrawStatus();
    });
    const Snapshot direct = Render([] {
        SelectTextColor(TextWhite);
        // For lives 4 and stage 3, DrawStatus is expected to give exactly these two texts at these
        // places.
        DrawTextAt(257, 1, "Life:4");
        DrawTextAt(257, 11, "Stage:3");
    });
    EXPECT_EQ(status, direct);
}

TEST_F(StageDrawing, FpsLineOnlyWhenSwitchedOnButAlwaysLeavesWhite) {
    showFps = 0;
    SelectTextColor(TextYellow);
    // Switched off, nothing is drawn, yet white is still selected afterwards.
    const Snapshot off = Render([] { DrawFpsLine(); });
    EXPECT_EQ(CountLit(off), 0);
    EXPECT_EQ(textColor, TextWhite);

    showFps = 1;
    const Snapshot on = Render([] { DrawFpsLine(); });
    const Snapshot direct = Render([] {
        SelectTextColor(TextWhite);
        // Switched on, the output matches drawing the rate and the average frame time directly in
        // white at (1, 1).
        DrawTextF(1, 1, "fps:%.1f (a:%dms)", GetFps(), GetFrameMsAverage());
    });
    EXPECT_GT(CountLit(on), 0);
    EXPECT_EQ(on, direct);
}

}  // namespace
