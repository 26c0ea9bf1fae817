// The mini-game's resources: cutting the sheet into cell tables, loading and playing its
// sounds, and giving every handle back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "mini_game_fixture.h"
#include "minigame/mg_vek.h"
#include "minigame/mini_game.h"
#include "platform/inspect.h"
#include "platform/kit.h"

namespace minigame_test {
namespace {

using platform::inspect::GraphicHeight;
using platform::inspect::GraphicWidth;
using platform::inspect::LiveGraphicCount;
using platform::inspect::LiveSoundCount;
using platform::inspect::ReadPixel;

using MiniGameResourcesTest = MiniGameTest;

// A sheet whose every pixel differs from its neighbours, so that a cell's pixels tell
// where in the sheet it was cut.
Rgb Speckle(int x, int y) {
    // The masks keep only the bits a 16-bit pixel holds (5 for red and blue, 6 for green), so
    // colours that differ here still differ after loading.
    const unsigned h = static_cast<unsigned>(x) * 2654435761u ^ static_cast<unsigned>(y) * 40503u;
    return {static_cast<int>(h >> 24) & 0xF8, static_cast<int>(h >> 16) & 0xFC, static_cast<int>(h >> 8) & 0xF8};
}

TEST_F(MiniGameResourcesTest, CutMakesCellsRowByRowFromTheFirstCorner) {
    WriteBmp(folder / "speckle.bmp", 320, 720, Speckle);
    const int sheet = LoadGraphic("speckle.bmp", 0);
    ASSERT_NE(sheet, -1);

    struct Case {
        CDXLPicts cut;
        std::vector<std::pair<int, int>> corners;
    };
    // Fields run count, left, top, columns, width, height, table. Cell i is cut at left + (i %
    // columns) * width, top + (i / columns) * height. In the third case, cell 4 lands at (3, 7 + 2
    // * 12) = (3, 31), and with one column the second case's two cells stack 240 rows apart.
    const Case cases[] = {
        {{4, 0, 160, 8, 16, 16, 2}, {{0, 160}, {16, 160}, {32, 160}, {48, 160}}},
        {{2, 0, 240, 1, 320, 240, 4}, {{0, 240}, {0, 480}}},
        {{5, 3, 7, 2, 10, 12, 0}, {{3, 7}, {13, 7}, {3, 19}, {13, 19}, {3, 31}}},
    };
    for (const Case& c : cases) {
        CPictTable table;
        // Cut returns how many cells it made and writes their handles into the table in order.
        ASSERT_EQ(c.cut.Cut(sheet, table.cells), c.cut.count);
        for (std::size_t i = 0; i < c.corners.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "count " << c.cut.count << " cell " << i);
            const int cell = table.Get(static_cast<int>(i));
            ASSERT_NE(cell, -1);
            EXPECT_EQ(GraphicWidth(cell), c.cut.width);
            EXPECT_EQ(GraphicHeight(cell), c.cut.height);
            const auto [left, top] = c.corners[i];
            // Three pixels per cell, two top corners and one on the bottom row, must match the
            // sheet at the cell's corner plus the same offset.
            for (const auto& [dx, dy] : {std::pair{0, 0}, {c.cut.width - 1, 0}, {3, c.cut.height - 1}}) {
                EXPECT_EQ(ReadPixel(cell, dx, dy), ReadPixel(sheet, left + dx, top + dy));
            }
        }
        // Cells past the count stay empty, so Get reads -1 there.
        EXPECT_EQ(table.Get(c.cut.count), -1) << "nothing past the count";
        // Deleting the cut cells keeps live graphics from piling up across cases.
        for (int i = 0; i < c.cut.count; ++i) {
            DeleteGraphic(table.cells[i], 0);
        }
    }
    DeleteGraphic(sheet, 0);
}

TEST_F(MiniGameResourcesTest, CutRefusesWhatLiesOutsideTheTablesWithoutWriting) {
    // The count is taken after the sheet exists, so a refused cut must create no graphic at all.
    const int sheet = CreateGraphic(64, 64, 0);
    const int before = LiveGraphicCount();
    const CDXLPicts refused[] = {
        {0, 0, 0, 1, 16, 16, 0},   // nothing to cut
        {-2, 0, 0, 1, 16, 16, 0},  // a negative count
        {513, 0, 0, 8, 1, 1, 0},   // more cells than a table has
        {4, 0, 0, 0, 16, 16, 0},   // no column
        {4, 0, 0, -1, 16, 16, 0},  // a negative column count
        {1, 0, 0, 1, 16, 16, 40},  // no such table
        {1, 0, 0, 1, 16, 16, -1},
    };
    for (const CDXLPicts& cut : refused) {
        SCOPED_TRACE(::testing::Message()
                     << "count " << cut.count << " columns " << cut.columns << " table " << cut.table);
        CPictTable table;
        // Filling with -7 shows whether a refused cut wrote anything, including -1.
        std::fill(std::begin(table.cells), std::end(table.cells), -7);
        EXPECT_EQ(cut.Cut(sheet, table.cells), 0);
        EXPECT_TRUE(std::all_of(std::begin(table.cells), std::end(table.cells), [](int c) { return c == -7; }));
    }
    EXPECT_EQ(LiveGraphicCount(), before);

    CPictTable full;
    // From the refusals, a table holds 512 cells and 39 is its last valid index. A 64-column cut
    // of 1x1 cells fills exactly 512 cells from a 64x64 sheet.
    EXPECT_EQ(CDXLPicts(512, 0, 0, 64, 1, 1, 39).Cut(sheet, full.cells), 512) << "a whole table is fine";
    EXPECT_NE(full.Get(511), -1);
}

TEST_F(MiniGameResourcesTest, TableReadsClampBelowAndReadNothingPastTheEnd) {
    // A fresh table reads -1. Negative indices read cell 0, and indices at or past 512 read -1.
    CPictTable table;
    EXPECT_EQ(table.Get(0), -1);
    table.cells[0] = 11;
    table.cells[511] = 22;
    EXPECT_EQ(table.Get(-3), 11);
    EXPECT_EQ(table.Get(511), 22);
    EXPECT_EQ(table.Get(512), -1);
    EXPECT_EQ(table.Get(100000), -1);
}

TEST_F(MiniGameResourcesTest, ASoundThatFailsToLoadMovesTheLaterOnesDown) {
    MG_Vek vek;
    // nullptr ends the list. The missing file is skipped rather than leaving a hole, so the two
    // loaded sounds sit at indices 0 and 1.
    const char* const names[] = {"dat\\beep14.wav", "dat\\missing.wav", "dat\\bell02.wav", nullptr};
    vek.LoadSoundEffects(names);
    ASSERT_EQ(vek.sounds.size(), 2u);

    // Index 1 now plays bell02.wav, and beep14.wav at index 0 stays silent.
    vek.PlaySoundEffect(1);
    EXPECT_EQ(IsSoundPlaying(vek.sounds[0]), 0);
    EXPECT_EQ(IsSoundPlaying(vek.sounds[1]), 1) << "index 1 is now the third name";
    vek.PlaySoundEffect(2);
    // 2 lies past the two sounds and -1 before them, so neither starts anything, as the check on
    // index 0 confirms.
    vek.PlaySoundEffect(-1);
    EXPECT_EQ(IsSoundPlaying(vek.sounds[0]), 0) << "indices outside the list play nothing";
}

// Each time the mini-game is entered its sounds load anew: a file that is there but no
// sound is said once a run, a missing one never.
TEST_F(MiniGameResourcesTest, ASoundFileThatIsNoSoundIsSaidOnce) {
    // One of the five files exists but holds text, and another is removed. Three sounds still load
    // each time, and only the unreadable one is reported on stderr.
    std::ofstream(folder / "dat" / "swing37_a.wav") << "not a sound";
    std::filesystem::remove(folder / "dat" / "beep14.wav");
    const std::string expected = "murukuno: the sound effect " + (folder / "dat" / "swing37_a.wav").string() +
                                 " stays silent: not a WAV, Ogg Vorbis or MP3 sound, or damaged\n";
    for (int entry = 1; entry <= 2; ++entry) {
        ::testing::internal::CaptureStderr();
        {
            CMG_Vek_game game;
            EXPECT_EQ(game.sounds.size(), 3u) << "entry " << entry;
        }
        // The report appears on the first construction only; the second prints nothing even though
        // the same file fails again.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), entry == 1 ? expected : "") << "entry " << entry;
    }
}

TEST_F(MiniGameResourcesTest, APictureThatFailsToLoadLeavesEveryCellEmpty) {
    std::filesystem::remove(folder / "dat" / "bmp_ve.bmp");
    const int before = LiveGraphicCount();
    CMG_Vek_game game;
    // With no sheet, picture is -1, every cell of every table is -1, and no graphic is left alive.
    EXPECT_EQ(game.picture, -1);
    for (const CPictTable& table : game.tables) {
        EXPECT_TRUE(std::all_of(std::begin(table.cells), std::end(table.cells), [](int c) { return c == -1; }));
    }
    EXPECT_EQ(LiveGraphicCount(), before);
}

TEST_F(MiniGameResourcesTest, TheGameCutsItsSheetAsItsDrawingExpects) {
    CMG_Vek_game game;
    ASSERT_NE(game.picture, -1);
    ASSERT_EQ(game.picts.size(), 5u);
    struct Cell {
        int table;
        int index;
        Rgb colour;
        int width;
        int height;
    };
    // Table 0 holds the two ring strips, table 1 the peg, table 2 the four thrower cells, table 3
    // the try icon, and table 4 the two backgrounds. Each cell's bottom-right pixel must carry the
    // colour of the sheet region it was cut from.
    const Cell cells[] = {
        {0, 0, RingBack, 128, 16},         {0, 1, RingFront, 128, 16},      {1, 0, Peg, 64, 64},
        {2, 0, ThrowerCells[0], 16, 16},   {2, 1, ThrowerCells[1], 16, 16}, {2, 2, ThrowerCells[2], 16, 16},
        {2, 3, ThrowerCells[3], 16, 16},   {3, 0, TryIcon, 16, 16},         {4, 0, PlayBackground, 320, 240},
        {4, 1, IntroBackground, 320, 240},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(::testing::Message() << "table " << c.table << " cell " << c.index);
        const int handle = game.tables[c.table].Get(c.index);
        EXPECT_EQ(GraphicWidth(handle), c.width);
        EXPECT_EQ(GraphicHeight(handle), c.height);
        EXPECT_EQ(ReadPixel(handle, c.width - 1, c.height - 1), Rgb565(c.colour));
    }
    // Only five tables are filled, so table 5 stays empty.
    EXPECT_EQ(game.tables[5].Get(0), -1);
}

TEST_F(MiniGameResourcesTest, DestructionGivesBackEveryHandleTheObjectMade) {
    const int graphicsBefore = LiveGraphicCount();
    const int soundsBefore = LiveSoundCount();
    auto game = std::make_unique<CMG_Vek_game>();
    // The 11 new graphics are the sheet and its ten cells (2 + 1 + 4 + 1 + 2); the 5 sounds are
    // the five files.
    EXPECT_EQ(LiveGraphicCount(), graphicsBefore + 11) << "the sheet and its ten cells";
    EXPECT_EQ(LiveSoundCount(), soundsBefore + 5);
    // A sound is playing when the game is destroyed, yet every sound handle must still be
    // released.
    game->PlaySoundEffect(4);
    game.reset();
    EXPECT_EQ(LiveGraphicCount(), graphicsBefore);
    EXPECT_EQ(LiveSoundCount(), soundsBefore);

    // A second game starts afresh from the same files.
    game = std::make_unique<CMG_Vek_game>();
    // All five sounds and all eleven graphics are made again from the same files.
    EXPECT_EQ(game->sounds.size(), 5u);
    EXPECT_EQ(LiveGraphicCount(), graphicsBefore + 11);
    game.reset();
    EXPECT_EQ(LiveGraphicCount(), graphicsBefore);
}

}  // namespace
}  // namespace minigame_test
