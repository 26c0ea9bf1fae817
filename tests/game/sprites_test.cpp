/*
 * Checks the sprite list: adding entries with their insertion numbers, the cap of 100 entries,
 * ordering by depth and then insertion through CompareSprites, and drawing onto a headless screen.
 * The list lives in the globals sprites and spriteCount. SortedGraphs sorts it in place with qsort
 * and CompareSprites, and DrawSprites then draws in that stored order, so a test that cares which
 * picture covers which calls SortedGraphs before DrawSprites. The drawing tests read pixels back
 * from BackScreen and compare them with Rgb565 values.
 */
#include "game/world/sprites.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "screen_fixture.h"

namespace {

// Sorts the live list in place, so a following DrawSprites uses the sorted order, and returns the
// graph handles in that order; with fewer than two entries nothing is sorted.
std::vector<std::int32_t> SortedGraphs() {
    if (spriteCount >= 2) {
        std::qsort(sprites, static_cast<std::size_t>(spriteCount), sizeof(CSprite), CompareSprites);
    }
    std::vector<std::int32_t> graphs;
    for (std::int32_t i = 0; i < spriteCount; ++i) {
        graphs.push_back(sprites[i].graph);
    }
    return graphs;
}

TEST(SpriteList, AddRecordsEveryValueWithItsInsertionNumber) {
    ClearSprites();
    // AddSprite takes x, y, graph, turn, trans, alpha and depth; AddWorldSprite takes x, y, graph,
    // trans and depth, and the checks below expect it to store turn 0 and alpha -1.
    AddSprite(1, 2, 30, 1, 0, 77, 2.5);
    AddWorldSprite(-5, 6, 31, 1, -1.0);
    ASSERT_EQ(spriteCount, 2);
    const CSprite& full = sprites[0];
    EXPECT_EQ(full.x, 1);
    EXPECT_EQ(full.y, 2);
    EXPECT_EQ(full.graph, 30);
    EXPECT_EQ(full.turn, 1);
    EXPECT_EQ(full.trans, 0);
    EXPECT_EQ(full.alpha, 77);
    EXPECT_EQ(full.depth, 2.5);
    // seq counts additions since the last clear, starting at 0.
    EXPECT_EQ(full.seq, 0);
    const CSprite& world = sprites[1];
    EXPECT_EQ(world.x, -5);
    EXPECT_EQ(world.y, 6);
    EXPECT_EQ(world.graph, 31);
    EXPECT_EQ(world.turn, 0);
    EXPECT_EQ(world.trans, 1);
    EXPECT_EQ(world.alpha, -1);
    EXPECT_EQ(world.depth, -1.0);
    EXPECT_EQ(world.seq, 1);
}

TEST(SpriteList, DropsEntriesBeyondOneHundred) {
    ClearSprites();
    for (int i = 0; i < 100; ++i) {
        AddWorldSprite(i, 0, i, 0, 0.0);
    }
    // The 101st addition is ignored: the count stays at 100 and slot 99 still holds the last entry
    // added before it.
    AddWorldSprite(999, 999, 999, 1, -5.0);
    EXPECT_EQ(spriteCount, 100);
    EXPECT_EQ(sprites[99].graph, 99);
    ClearSprites();
    EXPECT_EQ(spriteCount, 0);
    AddWorldSprite(0, 0, 7, 0, 0.0);
    EXPECT_EQ(sprites[0].seq, 0) << "numbering starts again after a clear";
}

TEST(SpriteList, CompareOrdersByDepthThenInsertion) {
    const CSprite low{0, 0, 0, 0, 0, -1, 1.0, 5};
    const CSprite high{0, 0, 0, 0, 0, -1, 3.0, 0};
    const CSprite lowLater{0, 0, 0, 0, 0, -1, 1.0, 6};
    struct Case {
        const CSprite* first;
        const CSprite* second;
        int expected;
    };
    // Lower depth orders first; on equal depth the lower seq does; an entry compared with itself
    // gives 0.
    const Case cases[] = {
        {&low, &high, -1}, {&high, &low, 1}, {&low, &lowLater, -1}, {&lowLater, &low, 1}, {&low, &low, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareSprites(c.first, c.second), c.expected)
            << c.first->depth << "/" << c.first->seq << " vs " << c.second->depth << "/" << c.second->seq;
    }
}

TEST(SpriteList, SortedOrderIsDepthAscendingAndStableForTies) {
    ClearSprites();
    AddWorldSprite(0, 0, 1, 0, 3.0);
    AddWorldSprite(0, 0, 2, 0, 1.0);
    AddWorldSprite(0, 0, 3, 0, 3.0);
    AddWorldSprite(0, 0, 4, 0, 1.0);
    // Depths 3, 1, 3, 1 for graphs 1 to 4: the two depth-1 entries come first in adding order (2,
    // 4), then the depth-3 ones (1, 3).
    EXPECT_EQ(SortedGraphs(), (std::vector<std::int32_t>{2, 4, 1, 3}));

    // Many equal depths: qsort is not stable by itself, the insertion number makes it so.
    ClearSprites();
    for (int i = 0; i < 40; ++i) {
        // Even i gets depth 0 and odd i depth 1, so the sorted order is 0, 2, ..., 38 followed by
        // 1, 3, ..., 39.
        AddWorldSprite(0, 0, i, 0, static_cast<double>(i % 2));
    }
    const std::vector<std::int32_t> graphs = SortedGraphs();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(graphs[static_cast<std::size_t>(i)], 2 * i);
        EXPECT_EQ(graphs[static_cast<std::size_t>(20 + i)], 2 * i + 1);
    }
}

// Pictures of one colour each, made on the kit.
class SpriteDrawing : public HeadlessScreen {
protected:
    // Every test starts with a red and a blue 4 by 4 picture and an empty list.
    void SetUp() override {
        HeadlessScreen::SetUp();
        red = MakeSolid(4, 4, 255, 0, 0);
        blue = MakeSolid(4, 4, 0, 0, 255);
        ClearSprites();
    }

    // The drawable flag is on only for the creation, and the target goes back to BackScreen so
    // that the tests' own drawing lands on the screen.
    static int MakeSolid(int width, int height, int r, int g, int b) {
        SetCreateDrawableGraphics(1);
        const int handle = CreateGraphic(width, height, 0);
        SetCreateDrawableGraphics(0);
        SetDrawTarget(handle);
        DrawRectangle(0, 0, width, height, MakeColor(r, g, b), 1);
        SetDrawTarget(BackScreen);
        return handle;
    }

    static int At(int x, int y) { return platform::inspect::ReadPixel(BackScreen, x, y); }

    int red = -1;
    int blue = -1;
};

TEST_F(SpriteDrawing, LaterEntriesCoverEarlierOnes) {
    AddWorldSprite(10, 10, red, 0, 2.0);
    AddWorldSprite(12, 10, blue, 0, 1.0);
    // Sorting puts blue (depth 1) before red (depth 2); red spans x 10 to 13 and blue 12 to 15, so
    // x 12 shows red and x 15 shows blue.
    SortedGraphs();
    DrawSprites();
    EXPECT_EQ(At(10, 10), Rgb565(255, 0, 0));
    EXPECT_EQ(At(12, 10), Rgb565(255, 0, 0)) << "the deeper red is drawn last, over blue";
    EXPECT_EQ(At(15, 10), Rgb565(0, 0, 255));
    EXPECT_EQ(spriteCount, 2) << "drawing keeps the list";
}

TEST_F(SpriteDrawing, OpaqueEntryAfterBlendedOnesIsDrawnOpaque) {
    DrawRectangle(0, 0, 320, 240, MakeColor(0, 0, 255), 1);
    // Two half-transparent reds, then an opaque red over the right half of them.
    AddSprite(20, 20, red, 0, 0, 128, 0.0);
    AddSprite(40, 20, red, 0, 0, 128, 0.0);
    // This opaque entry spans x 42 to 45, over the right half of the second blended one; if the
    // blending of the entries before it carried over, x 42 would not be pure red.
    AddSprite(42, 20, red, 0, 0, -1, 0.0);
    DrawSprites();
    const int blended = At(20, 20);
    EXPECT_NE(blended, Rgb565(255, 0, 0));
    EXPECT_NE(blended, Rgb565(0, 0, 255));
    // Both blended entries lie over the same blue background, so they give the same colour.
    EXPECT_EQ(At(40, 20), blended);
    EXPECT_EQ(At(42, 20), Rgb565(255, 0, 0));
}

TEST_F(SpriteDrawing, LeavesBlendingOffWhateverWasSetBefore) {
    DrawRectangle(0, 0, 320, 240, MakeColor(0, 0, 255), 1);
    // Earlier drawing left alpha on: the first opaque entry must still be opaque.
    SetBlendMode(BlendAlpha, 64);
    // Drawn first, while the mode from SetBlendMode is still on.
    AddWorldSprite(0, 0, red, 0, 0.0);
    AddSprite(10, 0, red, 0, 0, 32, 0.0);
    DrawSprites();
    EXPECT_EQ(At(0, 0), Rgb565(255, 0, 0));
    // After the list, whose last entry blended, plain drawing is opaque again.
    DrawWorldGraph(30, 0, red, 0);
    EXPECT_EQ(At(30, 0), Rgb565(255, 0, 0));

    // An empty list switches blending off as well.
    SetBlendMode(BlendAlpha, 64);
    ClearSprites();
    DrawSprites();
    DrawWorldGraph(50, 0, red, 0);
    EXPECT_EQ(At(50, 0), Rgb565(255, 0, 0));
}

TEST_F(SpriteDrawing, TurnedEntryIsMirrored) {
    SetCreateDrawableGraphics(1);
    // A 4 by 1 picture with red at x 0 and green at x 1 to 3, so mirroring moves the red to x 3.
    const int half = CreateGraphic(4, 1, 0);
    SetCreateDrawableGraphics(0);
    SetDrawTarget(half);
    DrawRectangle(0, 0, 1, 1, MakeColor(255, 0, 0), 1);
    DrawRectangle(1, 0, 4, 1, MakeColor(0, 255, 0), 1);
    SetDrawTarget(BackScreen);

    AddSprite(0, 0, half, 0, 0, -1, 0.0);
    AddSprite(0, 5, half, 1, 0, -1, 0.0);
    DrawSprites();
    EXPECT_EQ(At(0, 0), Rgb565(255, 0, 0));
    EXPECT_EQ(At(3, 0), Rgb565(0, 255, 0));
    EXPECT_EQ(At(0, 5), Rgb565(0, 255, 0));
    EXPECT_EQ(At(3, 5), Rgb565(255, 0, 0));
}

TEST_F(SpriteDrawing, WorldGraphDrawsLikeTheKit) {
    // Render gives a snapshot of what its callback draws; both calls take x, y, graph and trans in
    // the same order.
    const Snapshot viaWorld = Render([&] { DrawWorldGraph(33, 17, blue, 1); });
    const Snapshot viaKit = Render([&] { DrawGraphic(33, 17, blue, 1); });
    EXPECT_EQ(viaWorld, viaKit);
    EXPECT_EQ(Pixel(viaWorld, 33, 17), Rgb565(0, 0, 255));
}

}  // namespace
