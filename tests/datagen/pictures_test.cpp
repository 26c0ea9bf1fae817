#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "art_book.h"
#include "pictures.h"

namespace datagen {
namespace {

const ArtLibrary& art() {
    static const ArtLibrary library(DATAGEN_SOURCE_DIR "/art");
    return library;
}

int opaquePixels(const Image& img, const CellRect& r) {
    int n = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) n += img.at(x, y) != ColourKey ? 1 : 0;
    return n;
}

// Cells the game draws opaque (map cells and full-screen pictures) must not
// hold the key colour anywhere: it would show as a flat blue-green hole.
bool drawnOpaque(const CutRecord& cut) {
    return cut.table == 1 || cut.table == 2 || cut.table == 4 || cut.table == 7 || cut.table == 8;
}

TEST(Sheet, HasEveryCellOfTheCutTable) {
    const Image sheet = buildSheet(art());
    ASSERT_GE(sheet.width(), 640);
    ASSERT_GE(sheet.height(), 456);
    for (const CutRecord& cut : SheetCuts) {
        for (int i = 0; i < cut.count; ++i) {
            SCOPED_TRACE("table " + std::to_string(cut.table) + " cell " + std::to_string(i));
            const CellRect r = cellRect(cut, i);
            ASSERT_LE(r.x + r.width, sheet.width());
            ASSERT_LE(r.y + r.height, sheet.height());
            const int opaque = opaquePixels(sheet, r);
            if (drawnOpaque(cut)) {
                EXPECT_EQ(opaque, r.width * r.height);
            } else {
                EXPECT_GT(opaque, r.width * r.height / 8);
                EXPECT_LT(opaque, r.width * r.height);  // a sprite, with its background keyed out
            }
        }
    }
}

std::string pixels(const Image& img, const CellRect& r) {
    std::string out;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
            const Rgb c = img.at(x, y);
            out += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
        }
    return out;
}

TEST(Sheet, CellsThatMeanDifferentThingsLookDifferent) {
    const Image sheet = buildSheet(art());
    const auto cell = [&](int record, int i) {
        return pixels(sheet, cellRect(SheetCuts[static_cast<std::size_t>(record)], i));
    };
    // The girl: walking, dead and cleared poses are all distinct.
    std::set<std::string> poses;
    for (int i = 0; i < 7; ++i) poses.insert(cell(0, i));
    EXPECT_EQ(poses.size(), 7u);
    // Map tiles of stages 1 to 4: blocks 0-5, goal 8, walls 9-15, barrier 16 all distinct.
    std::set<std::string> tiles;
    for (int i : {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16}) tiles.insert(cell(1, i));
    EXPECT_EQ(tiles.size(), 15u);
    // Stage 5 has its own look.
    EXPECT_NE(cell(1, 0), cell(7, 0));
    EXPECT_NE(cell(2, 0), cell(8, 0));
    // The five prizes, the seven trophies and the unearned cell.
    std::set<std::string> trophies;
    for (int i = 0; i < 7; ++i) trophies.insert(cell(6, i));
    trophies.insert(cell(6, 8));
    EXPECT_EQ(trophies.size(), 8u);
    // Skeleton (right) and snail (left) are different creatures.
    EXPECT_NE(cell(3, 0), cell(3, 3));
}

TEST(Sheet, FloorsAreCalm) {
    // Floors sit under everything: a floor may not fight the sprites for attention.
    const Image sheet = buildSheet(art());
    for (int record : {2, 8}) {
        for (int i = 0; i < 24; ++i) {
            const CellRect r = cellRect(SheetCuts[static_cast<std::size_t>(record)], i);
            std::set<std::string> colours;
            for (int y = r.y; y < r.y + r.height; ++y)
                for (int x = r.x; x < r.x + r.width; ++x) {
                    const Rgb c = sheet.at(x, y);
                    colours.insert({static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)});
                }
            EXPECT_LE(colours.size(), 5u) << "record " << record << " floor " << i;
        }
    }
}

// WCAG relative luminance of an sRGB colour, and its contrast with white text.
double relativeLuminance(Rgb c) {
    const auto linear = [](std::uint8_t v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrastWithWhite(Rgb c) { return 1.05 / (relativeLuminance(c) + 0.05); }

TEST(Sheet, WhiteStatusTextReadsOnEveryMapCellThatCanLieUnderIt) {
    // The status line is white one-pixel text over the top-right cells of the map. On the
    // first four stages any block, wall, the goal and any floor lie there (the random maps
    // beyond would add the barrier); stage 5's map has only floor there. Each pixel of those
    // cells must leave the text a contrast of at least 4.5:1.
    const Image sheet = buildSheet(art());
    const std::vector<int> mapTiles = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::vector<int> floors(24);
    std::iota(floors.begin(), floors.end(), 0);
    struct Cells {
        int record;
        const std::vector<int>& cells;
    };
    for (const auto& [record, cells] : {Cells{1, mapTiles}, Cells{2, floors}, Cells{8, floors}}) {
        for (int i : cells) {
            const CellRect r = cellRect(SheetCuts[static_cast<std::size_t>(record)], i);
            Rgb lightest = sheet.at(r.x, r.y);
            for (int y = r.y; y < r.y + r.height; ++y)
                for (int x = r.x; x < r.x + r.width; ++x)
                    if (relativeLuminance(sheet.at(x, y)) > relativeLuminance(lightest)) lightest = sheet.at(x, y);
            EXPECT_GE(contrastWithWhite(lightest), 4.5)
                << "record " << record << " cell " << i << ": (" << int{lightest.r} << "," << int{lightest.g} << ","
                << int{lightest.b} << ")";
        }
    }
}

double lumaSpread(const Image& img, int x0, int y0, int w, int h) {
    double lo = 1e9, hi = -1e9;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const Rgb c = img.at(x, y);
            const double l = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
            lo = std::min(lo, l);
            hi = std::max(hi, l);
        }
    return hi - lo;
}

TEST(Title, IsFullScreenAndCalmWhereTheMenuAndHighScoreGo) {
    const Image title = buildTitle(art());
    ASSERT_EQ(title.width(), 320);
    ASSERT_EQ(title.height(), 240);
    EXPECT_EQ(opaquePixels(title, {0, 0, 320, 240}), 320 * 240);
    // Menu lines centred on x 160 at y 180 to 215; the high score at (1, 228).
    EXPECT_LT(lumaSpread(title, 100, 175, 120, 42), 24.0);
    EXPECT_LT(lumaSpread(title, 0, 226, 120, 14), 24.0);
    // "up1" in the top-right corner.
    EXPECT_LT(lumaSpread(title, 286, 0, 34, 12), 24.0);
    // The lettering stands out above.
    EXPECT_GT(lumaSpread(title, 20, 10, 280, 70), 150.0);
}

TEST(MiniGamePicture, HoldsEveryCellAndOpaqueBackgrounds) {
    const Image pic = buildMiniGamePicture(art());
    ASSERT_GE(pic.width(), 320);
    ASSERT_GE(pic.height(), 720);
    for (const CutRecord& cut : MiniGameCuts) {
        for (int i = 0; i < cut.count; ++i) {
            SCOPED_TRACE("table " + std::to_string(cut.table) + " cell " + std::to_string(i));
            const CellRect r = cellRect(cut, i);
            const int opaque = opaquePixels(pic, r);
            if (cut.table == 4) {
                EXPECT_EQ(opaque, r.width * r.height);
            } else {
                EXPECT_GT(opaque, r.width * r.height / 12);
            }
        }
    }
    // The ring's two strips join: the far strip's bottom row and the near
    // strip's top row both reach the ring's left and right ends.
    const auto rowSpan = [&](int y) {
        int first = -1, last = -1;
        for (int x = 0; x < 128; ++x)
            if (pic.at(x, y) != ColourKey) {
                if (first < 0) first = x;
                last = x;
            }
        return std::pair{first, last};
    };
    const auto back = rowSpan(15);
    const auto front = rowSpan(16);
    EXPECT_LE(back.first, 1);
    EXPECT_GE(back.second, 126);
    EXPECT_EQ(back, front);

    // A throw scores when the ring's inner 96 pixels reach past both ends of the
    // peg's inner 48: the hole must be those 96 pixels and the base plate those
    // 48, so that a ring that looks around the peg is a hit.
    for (int y : {15, 16}) {
        for (int x = 0; x < 128; ++x) {
            const bool hole = x >= 16 && x < 112;
            EXPECT_EQ(pic.at(x, y) == ColourKey, hole) << "ring row " << y << " x " << x;
        }
    }
    int pegLeft = 64, pegRight = -1;
    for (int y = 64; y < 128; ++y)
        for (int x = 0; x < 64; ++x)
            if (pic.at(x, y) != ColourKey) {
                pegLeft = std::min(pegLeft, x);
                pegRight = std::max(pegRight, x);
            }
    EXPECT_EQ(pegLeft, 8);
    EXPECT_EQ(pegRight, 55);
    // Black text (score, power) is drawn over the play background's lowest
    // 40 rows: they must be light.
    for (int y = 240 + 198; y < 480; ++y)
        for (int x = 0; x < 320; x += 7) {
            const Rgb c = pic.at(x, y);
            EXPECT_GT(0.299 * c.r + 0.587 * c.g + 0.114 * c.b, 150.0) << x << "," << y;
        }
}

TEST(GameOver, IsAnOpaque320x240Picture) {
    const Image img = buildGameOver(art());
    EXPECT_EQ(img.width(), 320);
    EXPECT_EQ(img.height(), 240);
    EXPECT_EQ(opaquePixels(img, {0, 0, 320, 240}), 320 * 240);
    // The status line (white text at x 257, y 1 to 21) needs a dark corner.
    EXPECT_LT(lumaSpread(img, 255, 0, 65, 22), 40.0);
}

}  // namespace
}  // namespace datagen
