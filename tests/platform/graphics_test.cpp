/*
 * Checks the RGB565 drawing layer against expectations worked out by hand: colour packing, a
 * colour key fixed when a picture is loaded, clipping of plain, mirrored and stretched draws,
 * alpha blending, rectangles, cells that share pixels with their source, draw targets and handle
 * checks. Each test runs in the Graphics fixture, which reinitialises graphics and resets the key,
 * the blend mode and the drawable flag, so no state carries from one test to the next. Most tests
 * fill the back screen with a known colour, draw, then read pixels back through the inspect
 * functions. Those pixels are compared with a small pixel-by-pixel model written in the test
 * itself.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "graphics_fixtures.h"
#include "video/raster.h"

namespace {

using platform::inspect::GraphicHeight;
using platform::inspect::GraphicWidth;
using platform::inspect::LiveGraphicCount;
using platform::inspect::ReadPixel;

// An 8x6 back screen keeps whole-screen comparisons cheap and puts every edge within a few pixels
// of each draw.
constexpr int ScreenWidth = 8;
constexpr int ScreenHeight = 6;
// Fill colour laid down before a draw; any pixel that still reads as this value was left untouched
// by it.
constexpr unsigned Background = 0x1234;
// The colour key installed in SetUp; it packs to 0x436D in RGB565, as the MakeColor cases show.
constexpr Rgba Key{71, 108, 108};

class Graphics : public ::testing::Test {
protected:
    // Every test starts from a fresh back screen with this key, no blending and non-drawable new
    // pictures; tests that change these rely on the next SetUp, not on their own cleanup, to
    // restore them.
    void SetUp() override {
        platform::InitGraphics(ScreenWidth, ScreenHeight);
        SetTransparentColor(Key.r, Key.g, Key.b);
        SetBlendMode(BlendNone, 0);
        // CreateGraphic reads this flag when a picture is created, so tests that need a draw
        // target switch it on just before creating the canvas.
        SetCreateDrawableGraphics(0);
    }
    void TearDown() override { platform::ShutdownGraphics(); }

    // A filled rectangle from (0, 0) to the exclusive corner (8, 6) covers every screen pixel; it
    // goes through DrawRectangle, so whatever blend mode is in force applies to it too.
    static void FillScreen(unsigned colour) { DrawRectangle(0, 0, ScreenWidth, ScreenHeight, colour, 1); }
};

// MakeColor keeps the top 5, 6 and 5 bits of red, green and blue: (8, 4, 8) gives 1<<11 | 1<<5 | 1
// = 0x0821, while (7, 3, 7) drops to 0. The key (71, 108, 108) gives 8<<11 | 27<<5 | 13 = 0x436D,
// and (-5, 300, 128) is clamped to (0, 255, 128), giving 0x07F0.
TEST_F(Graphics, MakeColorTruncatesToRgb565AndLoadedPixelsAgree) {
    struct Case {
        int r, g, b;
        unsigned expected;
    };
    const Case cases[] = {
        {0, 0, 0, 0x0000},   {255, 255, 255, 0xFFFF}, {7, 3, 7, 0x0000},
        {8, 4, 8, 0x0821},   {255, 0, 0, 0xF800},     {0, 255, 0, 0x07E0},
        {0, 0, 255, 0x001F}, {71, 108, 108, 0x436D},  {-5, 300, 128, 0x07F0},  // out-of-range components are clamped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeColor(c.r, c.g, c.b), c.expected) << c.r << "," << c.g << "," << c.b;
    }
    // A decoded picture must pack its 8-bit pixels the same way, so ReadPixel on it agrees with
    // MakeColor.
    const int picture = platform::AddDecodedPicture(MakeImage(1, 1, {{200, 100, 50}}));
    EXPECT_EQ(ReadPixel(picture, 0, 0), static_cast<int>(MakeColor(200, 100, 50)));
}

// The key is compared on the full 8-bit colour before packing: red 70 and red 71 both shift down
// to 8, so only an exact match may be skipped.
TEST_F(Graphics, ColourKeyMatchesTheExactEightBitColour) {
    // (70, 108, 108) packs to the same RGB565 value as the key but is not the key.
    const int picture = platform::AddDecodedPicture(MakeImage(3, 1, {Key, {70, 108, 108}, {255, 0, 0}}));
    FillScreen(Background);
    DrawGraphic(0, 0, picture, 1);
    // The key pixel is skipped and the fill shows through.
    EXPECT_EQ(ReadPixel(BackScreen, 0, 0), static_cast<int>(Background));
    EXPECT_EQ(ReadPixel(BackScreen, 1, 0), 0x436D);
    EXPECT_EQ(ReadPixel(BackScreen, 2, 0), 0xF800);

    DrawGraphic(0, 1, picture, 0);  // opaque: the key colour is drawn too
    // With transparency off, the key pixel is drawn like any other and reads as its packed value.
    EXPECT_EQ(ReadPixel(BackScreen, 0, 1), 0x436D);

    // The key in force at load time counts, not the one set later.
    SetTransparentColor(255, 0, 0);
    // Red is now the key, but the picture's transparency was fixed when it was added: the old key
    // stays skipped and red is still drawn.
    DrawGraphic(0, 2, picture, 1);
    EXPECT_EQ(ReadPixel(BackScreen, 0, 2), static_cast<int>(Background));
    EXPECT_EQ(ReadPixel(BackScreen, 2, 2), 0xF800);
}

// Draws a 3x3 picture at each position, plain and mirrored, and compares the whole screen
// with what a pixel-by-pixel model of the clipped draw gives.
TEST_F(Graphics, DrawingIsClippedAtEveryEdge) {
    std::vector<int> colours;
    // A 3x3 picture with nine distinct colours, so a pixel taken from the wrong source position is
    // caught.
    const int picture = DistinctPicture(3, 3, &colours);
    struct Position {
        int x, y;
    };
    // The positions cover fully inside, partly off each edge and each corner, just off the screen
    // at (8, 0) and (0, 6), wholly off at (-3, -3), and INT_MAX or INT_MIN, where position plus
    // picture size does not fit in an int. Every case must still return 0 and draw only what lies
    // on screen.
    const Position positions[] = {
        {0, 0}, {2, 1},   {-2, 0}, {0, -2}, {6, 0},  {0, 4},       {-2, -2},           {6, 4},
        {7, 5}, {-3, -3}, {8, 0},  {0, 6},  {-1, 5}, {INT_MAX, 0}, {INT_MIN, INT_MIN}, {0, INT_MAX - 1}};
    for (const bool mirrored : {false, true}) {
        for (const Position& p : positions) {
            FillScreen(Background);
            if (mirrored) {
                // A draw that lands wholly off screen still returns 0; only a bad handle gives -1.
                EXPECT_EQ(DrawGraphicMirrored(p.x, p.y, picture, 1), 0);
            } else {
                EXPECT_EQ(DrawGraphic(p.x, p.y, picture, 1), 0);
            }
            for (int ty = 0; ty < ScreenHeight; ++ty) {
                for (int tx = 0; tx < ScreenWidth; ++tx) {
                    // The offsets are taken in long long, so tx - INT_MIN and the like stay exact;
                    // a screen pixel lies inside the picture when both offsets are in 0..2.
                    const long long column = static_cast<long long>(tx) - p.x;
                    const long long row = static_cast<long long>(ty) - p.y;
                    int expected = static_cast<int>(Background);
                    if (column >= 0 && column < 3 && row >= 0 && row < 3) {
                        // Mirroring flips columns only: the picture's leftmost screen column shows
                        // source column 2.
                        const long long sourceColumn = mirrored ? 2 - column : column;
                        expected = colours[static_cast<std::size_t>(row * 3 + sourceColumn)];
                    }
                    // ASSERT rather than EXPECT ends the test at the first wrong pixel instead of
                    // reporting every one of the 48.
                    ASSERT_EQ(ReadPixel(BackScreen, tx, ty), expected)
                        << (mirrored ? "mirrored" : "plain") << " at " << p.x << "," << p.y << " pixel " << tx << ","
                        << ty;
                }
            }
        }
    }
}

// Cells of one sheet whose rectangles hold every kind of coverage (all shown, all keyed
// out, both, alpha between), 16 pixels wide and narrower, cut from the sheet and from
// another cell, drawn plain and mirrored, keyed and not, blended and not, inside the
// screen and across its edges; the whole screen is compared with a pixel-by-pixel model.
TEST_F(Graphics, CellsDrawAsThePixelModelSaysWhateverTheirCoverage) {
    // The screen grows to 40x24 for this test, so cells 16 pixels wide fit inside it and can also
    // cross each of its edges.
    constexpr int Width = 40;
    constexpr int Height = 24;
    constexpr int SheetWidth = 48;
    constexpr int SheetHeight = 18;
    // Calling InitGraphics again replaces the 8x6 screen from SetUp; TearDown still shuts this one
    // down.
    platform::InitGraphics(Width, Height);
    std::vector<int> below;
    // A full-screen picture of distinct colours serves as the background, so a misplaced or
    // wrongly blended pixel differs from what the model expects; below holds its RGB565 values as
    // the model's starting point.
    const int background = DistinctPicture(Width, Height, &below);

    std::vector<Rgba> pixels;
    std::vector<unsigned> coverage;
    // The sheet is laid out in bands. Rows 16-17 carry an alpha gradient, (x*37 + y*11) % 256: x
    // 1, y 16 gives 213. In rows 0-15, columns 0-15 are keyed where x % 3 == 0, since y*3 vanishes
    // mod 3 and 7 is 1 mod 3. Columns 16-31 are all shown and 32-47 all keyed.
    for (int y = 0; y < SheetHeight; ++y) {
        for (int x = 0; x < SheetWidth; ++x) {
            const int i = y * SheetWidth + x;
            Rgba pixel{static_cast<std::uint8_t>(((i * 5 + 3) % 32) << 3),
                       static_cast<std::uint8_t>(((i * 7 + 11) % 64) << 2),
                       static_cast<std::uint8_t>(((i * 3 + 1) % 32) << 3)};
            bool keyed = false;
            if (y >= 16) {
                pixel.a = static_cast<std::uint8_t>((x * 37 + y * 11) % 256);
            } else if (x < 16) {
                keyed = (x * 7 + y * 3) % 3 == 0;
            } else {
                keyed = x >= 32;
            }
            // Keyed pixels hold the exact key colour with alpha 255; coverage records 0 for them
            // and the alpha byte otherwise, the opacity a transparent draw is expected to use.
            pixels.push_back(keyed ? Key : pixel);
            coverage.push_back(keyed ? 0 : pixel.a);
        }
    }
    // hasAlpha is true, so this one sheet carries both a key and an alpha channel, the combination
    // the model below has to agree with.
    const int sheet = platform::AddDecodedPicture(MakeImage(SheetWidth, SheetHeight, pixels, true));
    // The sheet's colours are read back as the picture stores them, so the model starts from the
    // packed values rather than deriving them again.
    const std::vector<int> sheetColours = Pixels(sheet);

    struct Cell {
        int x, y, width, height;  // within the sheet
        int handle;
    };
    // Sheet columns 24-39: eight shown columns, then eight keyed ones; it is also the source of a
    // cut of a cut below.
    const int straddling = DeriveGraphic(24, 0, 16, 16, sheet);
    // Each cell's x and y are its position within the sheet, which the model needs to find source
    // pixels; for the cut of a cut that is 24 + 8 = 32.
    const Cell cells[] = {
        {0, 0, 16, 16, DeriveGraphic(0, 0, 16, 16, sheet)},      // shown and keyed pixels
        {16, 0, 16, 16, DeriveGraphic(16, 0, 16, 16, sheet)},    // all shown
        {32, 0, 16, 16, DeriveGraphic(32, 0, 16, 16, sheet)},    // all keyed out
        {24, 0, 16, 16, straddling},                             // shown columns, then keyed ones
        {32, 0, 8, 16, DeriveGraphic(8, 0, 8, 16, straddling)},  // all keyed out, cut from a cell
        {0, 16, 16, 2, DeriveGraphic(0, 16, 16, 2, sheet)},      // alpha between
        {2, 3, 5, 3, DeriveGraphic(2, 3, 5, 3, sheet)},          // narrow, shown and keyed
        {17, 2, 7, 4, DeriveGraphic(17, 2, 7, 4, sheet)},        // narrow, all shown
        {0, 0, SheetWidth, SheetHeight, sheet},
    };
    struct Position {
        int x, y;
    };
    // The cell goes fully inside, across the left, right, top and bottom edges, across two
    // corners, and to -60, wholly off the left even for the 48-wide sheet.
    const Position positions[] = {{3, 2}, {-5, 2}, {30, 2}, {3, -4}, {3, 15}, {-5, -4}, {30, 15}, {-60, 2}};

    for (const Cell& cell : cells) {
        ASSERT_GE(cell.handle, 0);
        for (const Position& p : positions) {
            for (const bool mirrored : {false, true}) {
                for (const bool keyed : {false, true}) {
                    for (const unsigned alpha : {255U, 100U}) {
                        // The background is redrawn opaque before each case, so the previous draw
                        // never leaks into the next comparison; the blend mode for the case is set
                        // only after that.
                        SetBlendMode(BlendNone, 0);
                        DrawGraphic(0, 0, background, 0);
                        SetBlendMode(BlendAlpha, static_cast<int>(alpha));
                        if (mirrored) {
                            ASSERT_EQ(DrawGraphicMirrored(p.x, p.y, cell.handle, keyed ? 1 : 0), 0);
                        } else {
                            ASSERT_EQ(DrawGraphic(p.x, p.y, cell.handle, keyed ? 1 : 0), 0);
                        }
                        for (int ty = 0; ty < Height; ++ty) {
                            for (int tx = 0; tx < Width; ++tx) {
                                const auto at = static_cast<std::size_t>(ty * Width + tx);
                                auto expected = static_cast<std::uint16_t>(below[at]);
                                const int column = tx - p.x;
                                const int row = ty - p.y;
                                if (column >= 0 && column < cell.width && row >= 0 && row < cell.height) {
                                    // Mirroring reverses columns within the cell, not within the
                                    // sheet: column 0 of a 5-wide cell at sheet x 2 comes from
                                    // sheet x 2 + 5 - 1 - 0 = 6.
                                    const int sourceX = cell.x + (mirrored ? cell.width - 1 - column : column);
                                    const auto i = static_cast<std::size_t>((cell.y + row) * SheetWidth + sourceX);
                                    // An opaque draw ignores the sheet's coverage and uses 255; a
                                    // transparent draw uses the coverage, so keyed pixels get 0
                                    // and leave the background. The global alpha is then combined
                                    // with that opacity.
                                    const unsigned opacity = platform::CombineOpacity(keyed ? coverage[i] : 255, alpha);
                                    // PutPixel applies the library's own per-channel blend to the
                                    // model pixel, so this test checks the drawing paths for
                                    // placement and opacity; the rounding itself is checked in the
                                    // alpha test.
                                    platform::PutPixel(expected, static_cast<std::uint16_t>(sheetColours[i]), opacity);
                                }
                                ASSERT_EQ(ReadPixel(BackScreen, tx, ty), expected)
                                    << "cell at " << cell.x << "," << cell.y << " size " << cell.width << "x"
                                    << cell.height << " drawn at " << p.x << "," << p.y << (mirrored ? " mirrored" : "")
                                    << (keyed ? " keyed" : "") << " alpha " << alpha << ": pixel " << tx << "," << ty;
                            }
                        }
                    }
                }
            }
        }
    }
}

// With a 4x3 picture stretched to 8x6, the target offset (column, row) from x1, y1 reads source
// (column / 2, row / 2). At x1 = -1, screen x 0 is column 1 and shows source column 0.
TEST_F(Graphics, StretchIsNearestNeighbourAndClipped) {
    std::vector<int> colours;
    const int picture = DistinctPicture(4, 3, &colours);
    struct Case {
        int x1, y1;  // the picture is stretched to twice its size from here
    };
    for (const Case c : {Case{0, 0}, Case{-1, -1}, Case{3, 2}, Case{-5, 1}}) {
        FillScreen(Background);
        // x2 and y2 are exclusive, so x1 + 8 spans exactly eight columns.
        EXPECT_EQ(DrawGraphicStretched(c.x1, c.y1, c.x1 + 8, c.y1 + 6, picture, 0), 0);
        for (int ty = 0; ty < ScreenHeight; ++ty) {
            for (int tx = 0; tx < ScreenWidth; ++tx) {
                const int column = tx - c.x1;
                const int row = ty - c.y1;
                const bool inside = column >= 0 && column < 8 && row >= 0 && row < 6;
                const int expected =
                    inside ? colours[static_cast<std::size_t>(row / 2 * 4 + column / 2)] : static_cast<int>(Background);
                ASSERT_EQ(ReadPixel(BackScreen, tx, ty), expected)
                    << c.x1 << "," << c.y1 << " pixel " << tx << "," << ty;
            }
        }
    }

    // Shrunk to 2x1, each target pixel takes a source pixel from its own half.
    FillScreen(Background);
    // Shrinking 4x3 to 2x1 takes one source pixel per target; the check accepts any of the four
    // pixels in rows 0-1 of that target's half, leaving the exact sampling point open.
    DrawGraphicStretched(0, 0, 2, 1, picture, 0);
    const int left = ReadPixel(BackScreen, 0, 0);
    const int right = ReadPixel(BackScreen, 1, 0);
    EXPECT_TRUE(left == colours[0] || left == colours[1] || left == colours[4] || left == colours[5]);
    EXPECT_TRUE(right == colours[2] || right == colours[3] || right == colours[6] || right == colours[7]);
    // Nothing is drawn at or past x2.
    EXPECT_EQ(ReadPixel(BackScreen, 2, 0), static_cast<int>(Background));

    // Empty or inverted rectangles draw nothing (x2 and y2 are exclusive).
    FillScreen(Background);
    // Zero width, zero height and an inverted rectangle; each must leave the fill as it was.
    DrawGraphicStretched(2, 2, 2, 5, picture, 0);
    DrawGraphicStretched(2, 2, 5, 2, picture, 0);
    DrawGraphicStretched(5, 5, 2, 2, picture, 0);
    for (const int pixel : Pixels(BackScreen)) {
        ASSERT_EQ(pixel, static_cast<int>(Background));
    }
}

TEST_F(Graphics, StretchKeepsTheColourKey) {
    const int picture = platform::AddDecodedPicture(MakeImage(2, 1, {Key, {255, 255, 255}}));
    FillScreen(Background);
    // Stretched 2x each way, target (1, 1) reads source (0, 0), the key, and stays background;
    // target (2, 1) reads source (1, 0), which is white.
    DrawGraphicStretched(0, 0, 4, 2, picture, 1);
    EXPECT_EQ(ReadPixel(BackScreen, 1, 1), static_cast<int>(Background));
    EXPECT_EQ(ReadPixel(BackScreen, 2, 1), 0xFFFF);
}

// Drawing a picture onto itself must act as if the source were copied first; each case below would
// smear if a pixel were read after it had been overwritten.
TEST_F(Graphics, APictureDrawnOntoItselfReadsItsOldPixels) {
    std::vector<int> colours;
    const int source = DistinctPicture(4, 4, &colours);
    // The flag must be on when the canvas is created for SetDrawTarget to accept it.
    SetCreateDrawableGraphics(1);
    const int canvas = CreateGraphic(4, 4, 0);
    ASSERT_EQ(SetDrawTarget(canvas), 0);

    DrawGraphic(0, 0, source, 0);
    // The canvas is both target and source. Target (2, 0) must take the old (1, 0), not the (0, 0)
    // colour just written there. Clipping keeps only the top-left 4x4 of the 8x8 rectangle.
    DrawGraphicStretched(0, 0, 8, 8, canvas, 0);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            ASSERT_EQ(ReadPixel(canvas, x, y), colours[static_cast<std::size_t>(y / 2 * 4 + x / 2)]) << x << "," << y;
        }
    }

    DrawGraphic(0, 0, source, 0);
    // Mirrored onto itself, (x, y) takes the old (3 - x, y); reading in place would copy the
    // already-flipped left half back onto the right.
    DrawGraphicMirrored(0, 0, canvas, 0);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            ASSERT_EQ(ReadPixel(canvas, x, y), colours[static_cast<std::size_t>(y * 4 + 3 - x)]) << x << "," << y;
        }
    }

    // A cell derived from the canvas, drawn onto the canvas across its own rectangle.
    DrawGraphic(0, 0, source, 0);
    // The cell shares the canvas's pixels, so drawing it one pixel down and right reads and writes
    // the same memory; (x, y) must take the old (x - 1, y - 1).
    const int cell = DeriveGraphic(0, 0, 3, 3, canvas);
    DrawGraphic(1, 1, cell, 0);
    for (int y = 1; y < 4; ++y) {
        for (int x = 1; x < 4; ++x) {
            ASSERT_EQ(ReadPixel(canvas, x, y), colours[static_cast<std::size_t>((y - 1) * 4 + x - 1)]) << x << "," << y;
        }
    }
}

// Each channel is scaled by alpha / 255 and rounded. White over black at 128 gives red and blue
// 31*128/255 = 15.6 -> 16 and green 63*128/255 = 31.6 -> 32, so 0x8410. At 64 it gives 8, 16, 8 =
// 0x4208. Black over white at 128 gives 15, 31, 15 = 0x7BEF. An alpha of 300 acts as 255.
TEST_F(Graphics, AlphaBlendMixesEachRgb565ChannelRounded) {
    struct Case {
        int alpha;
        unsigned below, colour, expected;
    };
    const Case cases[] = {
        {255, 0x0000, 0xFFFF, 0xFFFF}, {0, 0x0000, 0xFFFF, 0x0000},   {128, 0x0000, 0xFFFF, 0x8410},
        {64, 0x0000, 0xFFFF, 0x4208},  {128, 0xFFFF, 0x0000, 0x7BEF}, {300, 0x0000, 0xFFFF, 0xFFFF},
    };
    for (const Case& c : cases) {
        FillScreen(c.below);
        ASSERT_EQ(SetBlendMode(BlendAlpha, c.alpha), 0);
        // The blend applies only inside the rectangle; (0, 0) must keep the fill.
        DrawRectangle(1, 1, 3, 3, c.colour, 1);
        // Blending goes off before the next case's FillScreen, which would otherwise blend the new
        // fill too.
        SetBlendMode(BlendNone, 0);
        EXPECT_EQ(ReadPixel(BackScreen, 1, 1), static_cast<int>(c.expected)) << "alpha " << c.alpha;
        EXPECT_EQ(ReadPixel(BackScreen, 0, 0), static_cast<int>(c.below));
    }

    // Pictures blend too, and their transparent pixels stay untouched.
    const int picture = platform::AddDecodedPicture(MakeImage(2, 1, {{255, 255, 255}, Key}));
    FillScreen(0);
    SetBlendMode(BlendAlpha, 128);
    // Drawn with transparency, the white pixel blends to 0x8410 and the key pixel is skipped;
    // mirrored on the next row, the two swap columns.
    DrawGraphic(0, 0, picture, 1);
    DrawGraphicMirrored(0, 1, picture, 1);
    SetBlendMode(BlendNone, 0);
    EXPECT_EQ(ReadPixel(BackScreen, 0, 0), 0x8410);
    EXPECT_EQ(ReadPixel(BackScreen, 1, 0), 0);
    EXPECT_EQ(ReadPixel(BackScreen, 0, 1), 0);
    EXPECT_EQ(ReadPixel(BackScreen, 1, 1), 0x8410);

    // Mode 7 is not a known blend mode and is refused with -1.
    EXPECT_EQ(SetBlendMode(7, 100), -1);
}

// A picture's own alpha acts only when it is drawn with transparency on; an opaque draw ignores
// it.
TEST_F(Graphics, AlphaChannelOfAPictureBlendsOnlyWhenDrawnTransparent) {
    const int picture = platform::AddDecodedPicture(MakeImage(2, 1, {{255, 255, 255, 128}, {255, 255, 255, 0}}, true));
    FillScreen(0);
    DrawGraphic(0, 0, picture, 1);
    // Alpha 128 blends white over black to 0x8410, and alpha 0 leaves the pixel black.
    EXPECT_EQ(ReadPixel(BackScreen, 0, 0), 0x8410);
    EXPECT_EQ(ReadPixel(BackScreen, 1, 0), 0);
    SetBlendMode(BlendAlpha, 128);  // both opacities apply: 128 x 128 / 255
    DrawGraphic(0, 1, picture, 1);
    SetBlendMode(BlendNone, 0);
    // The two opacities multiply: 128 * 128 / 255 = 64.25 -> 64, which gives 0x4208, the same as
    // the blend-mode case at 64.
    EXPECT_EQ(ReadPixel(BackScreen, 0, 1), 0x4208);
    // Drawn opaque, both pixels are full white, even the one whose alpha is 0.
    DrawGraphic(0, 2, picture, 0);
    EXPECT_EQ(ReadPixel(BackScreen, 0, 2), 0xFFFF);
    EXPECT_EQ(ReadPixel(BackScreen, 1, 2), 0xFFFF);
}

// Rectangles span x1..x2-1 and y1..y2-1; an outline draws only the border of that span, clipped to
// the screen.
TEST_F(Graphics, RectanglesExcludeTheirRightAndBottomEdges) {
    // Renders the screen as text, one row a line with # for white, so a failing case prints a
    // readable picture.
    const auto screen = [] {
        std::string rows;
        for (int y = 0; y < ScreenHeight; ++y) {
            for (int x = 0; x < ScreenWidth; ++x) {
                rows += ReadPixel(BackScreen, x, y) == 0xFFFF ? '#' : '.';
            }
            rows += '\n';
        }
        return rows;
    };
    struct Case {
        int x1, y1, x2, y2, filled;
        const char* expected;
    };
    // The outline from (-2, 4) to (3, 9) has its right edge at x 2 and its bottom at y 8, so only
    // x 0-2 of the top edge and the right edge at y 5 are on screen. (2,2)-(3,3) is a one-pixel
    // outline, (3,3)-(3,5) is zero wide, and INT_MIN..INT_MAX puts all four edges off screen.
    const Case cases[] = {
        {1, 1, 4, 3, 1, "........\n.###....\n.###....\n........\n........\n........\n"},
        {1, 1, 5, 5, 0, "........\n.####...\n.#..#...\n.#..#...\n.####...\n........\n"},
        {-2, 4, 3, 9, 0, "........\n........\n........\n........\n###.....\n..#.....\n"},
        {6, -1, 20, 2, 1, "......##\n......##\n........\n........\n........\n........\n"},
        {2, 2, 3, 3, 0, "........\n........\n..#.....\n........\n........\n........\n"},
        {3, 3, 3, 5, 1, "........\n........\n........\n........\n........\n........\n"},
        {5, 5, 2, 2, 0, "........\n........\n........\n........\n........\n........\n"},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, "........\n........\n........\n........\n........\n........\n"},
    };
    for (const Case& c : cases) {
        FillScreen(0);
        // Every case returns 0, empty or clipped ones included.
        EXPECT_EQ(DrawRectangle(c.x1, c.y1, c.x2, c.y2, 0xFFFF, c.filled), 0);
        EXPECT_EQ(screen(), c.expected) << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2 << " filled " << c.filled;
    }

    // A blended outline covers each of its pixels once.
    FillScreen(0);
    // At 128 a pixel blended once reads 0x8410; a corner shared by two edges would come out
    // brighter if it were blended twice, so checking corners shows each is covered once.
    SetBlendMode(BlendAlpha, 128);
    DrawRectangle(0, 0, 3, 3, 0xFFFF, 0);
    SetBlendMode(BlendNone, 0);
    for (const int corner : {ReadPixel(BackScreen, 0, 0), ReadPixel(BackScreen, 2, 2), ReadPixel(BackScreen, 0, 2)}) {
        EXPECT_EQ(corner, 0x8410);
    }
}

// DeriveGraphic clips the requested rectangle to the source and returns -1 when nothing is left.
TEST_F(Graphics, DeriveCutsAtTheSourceEdgesAndSharesItsPixels) {
    std::vector<int> colours;
    const int source = DistinctPicture(4, 3, &colours);
    struct Case {
        int x, y, width, height;
        int expectedWidth, expectedHeight, firstX, firstY;  // size -1: the derive fails
    };
    // (2, 1, 4, 4) on the 4x3 source keeps 2x2 from (2, 1); (-1, 0, 2, 1) keeps the single column
    // at 0; INT_MAX sizes clip to 3x2 without wrapping; (-2, 0, 2, 1) ends at column 0 and is
    // empty.
    const Case cases[] = {
        {0, 0, 4, 3, 4, 3, 0, 0},
        {2, 1, 4, 4, 2, 2, 2, 1},
        {3, 2, 1, 1, 1, 1, 3, 2},
        {-1, 0, 2, 1, 1, 1, 0, 0},
        {1, 1, INT_MAX, INT_MAX, 3, 2, 1, 1},
        {4, 0, 1, 1, -1, -1, 0, 0},
        {0, 3, 1, 1, -1, -1, 0, 0},
        {-2, 0, 2, 1, -1, -1, 0, 0},
        {0, 0, 0, 1, -1, -1, 0, 0},
        {0, 0, 1, -1, -1, -1, 0, 0},
        {INT_MAX, 0, 5, 5, -1, -1, 0, 0},
    };
    for (const Case& c : cases) {
        const int derived = DeriveGraphic(c.x, c.y, c.width, c.height, source);
        if (c.expectedWidth < 0) {
            EXPECT_EQ(derived, -1) << c.x << "," << c.y << "," << c.width << "," << c.height;
            continue;
        }
        ASSERT_GE(derived, 0) << c.x << "," << c.y << "," << c.width << "," << c.height;
        EXPECT_EQ(GraphicWidth(derived), c.expectedWidth);
        EXPECT_EQ(GraphicHeight(derived), c.expectedHeight);
        for (int y = 0; y < c.expectedHeight; ++y) {
            for (int x = 0; x < c.expectedWidth; ++x) {
                EXPECT_EQ(ReadPixel(derived, x, y),
                          colours[static_cast<std::size_t>((c.firstY + y) * 4 + c.firstX + x)]);
            }
        }
        DeleteGraphic(derived, 0);
    }

    // Cut from a cut: positions add up.
    const int outer = DeriveGraphic(1, 1, 3, 2, source);
    // Positions are relative to the outer cell, which starts at (1, 1) and is 3x2: the inner cell
    // starts at source (2, 1) and clips to 2x2.
    const int inner = DeriveGraphic(1, 0, 5, 5, outer);
    EXPECT_EQ(GraphicWidth(inner), 2);
    EXPECT_EQ(GraphicHeight(inner), 2);
    EXPECT_EQ(ReadPixel(inner, 0, 0), colours[1 * 4 + 2]);

    // The cells outlive their source.
    const int before = LiveGraphicCount();
    // Deleting the source takes only its own handle off the count; outer and inner stay live with
    // its pixels.
    EXPECT_EQ(DeleteGraphic(source, 0), 0);
    EXPECT_EQ(LiveGraphicCount(), before - 1);
    EXPECT_EQ(ReadPixel(inner, 1, 1), colours[2 * 4 + 3]);
    FillScreen(Background);
    DrawGraphic(0, 0, inner, 0);
    EXPECT_EQ(ReadPixel(BackScreen, 0, 0), colours[1 * 4 + 2]);
    // The deleted handle is no longer accepted as a source.
    EXPECT_EQ(DeriveGraphic(0, 0, 1, 1, source), -1);
}

TEST_F(Graphics, DrawingIntoAPictureShowsThroughItsCells) {
    SetCreateDrawableGraphics(1);
    const int canvas = CreateGraphic(4, 4, 0);
    // The flag counts only at creation; the canvas stays drawable after it is switched off.
    SetCreateDrawableGraphics(0);
    // A cell is a view on its picture: canvas (3, 3) is cell (1, 1), so what is drawn into the
    // canvas reads through the cell.
    const int cell = DeriveGraphic(2, 2, 2, 2, canvas);
    ASSERT_EQ(SetDrawTarget(canvas), 0);
    EXPECT_EQ(ReadPixel(canvas, 3, 3), 0);  // a new picture is black
    DrawRectangle(3, 3, 4, 4, 0xF800, 1);
    EXPECT_EQ(ReadPixel(cell, 1, 1), 0xF800);
    // Drawing goes to the target only; the back screen is untouched.
    EXPECT_EQ(ReadPixel(BackScreen, 3, 3), 0);
}

TEST_F(Graphics, OnlyDrawablePicturesBecomeTargets) {
    const int plain = CreateGraphic(4, 4, 0);
    SetCreateDrawableGraphics(1);
    const int drawable = CreateGraphic(4, 4, 0);
    SetCreateDrawableGraphics(0);
    ASSERT_GE(plain, 0);
    ASSERT_GE(drawable, 0);

    ASSERT_EQ(SetDrawTarget(drawable), 0);
    // Refused: a picture created without the drawable flag, a negative handle, an unknown one and
    // one just below BackScreen; each refusal leaves the current target in place.
    for (const int refused : {plain, -1, 999999, BackScreen - 1}) {
        EXPECT_EQ(SetDrawTarget(refused), -1) << refused;
    }
    // The target is still the drawable picture.
    DrawRectangle(0, 0, 1, 1, 0xFFFF, 1);
    EXPECT_EQ(ReadPixel(drawable, 0, 0), 0xFFFF);
    EXPECT_EQ(ReadPixel(BackScreen, 0, 0), 0);

    // ClearDrawTarget blacks out the current target, the drawable picture here.
    ClearDrawTarget();
    EXPECT_EQ(ReadPixel(drawable, 0, 0), 0);

    // Deleting the target leaves the back screen as the target.
    DeleteGraphic(drawable, 0);
    DrawRectangle(0, 0, 1, 1, 0xFFFF, 1);
    EXPECT_EQ(ReadPixel(BackScreen, 0, 0), 0xFFFF);
    // BackScreen is accepted as a target, and clearing it turns the pixel black again.
    ASSERT_EQ(SetDrawTarget(BackScreen), 0);
    ClearDrawTarget();
    EXPECT_EQ(ReadPixel(BackScreen, 0, 0), 0);

    // Zero, negative and overlarge sizes are refused.
    for (const auto& size : {std::pair{0, 4}, std::pair{4, 0}, std::pair{-1, 4}, std::pair{20000, 4}}) {
        EXPECT_EQ(CreateGraphic(size.first, size.second, 0), -1);
    }
}

TEST_F(Graphics, InvalidHandlesDrawNothing) {
    const int deleted = CreateGraphic(2, 2, 0);
    DeleteGraphic(deleted, 0);
    const int reused = CreateGraphic(2, 2, 0);  // may take the deleted one's slot
    // The new handle must still differ from the deleted one, so a stale handle never names the new
    // picture.
    EXPECT_NE(reused, deleted);
    EXPECT_EQ(LiveGraphicCount(), 1);

    FillScreen(Background);
    // BackScreen can be read but is refused as a drawing source, as a source to derive from and
    // for deletion; every other value here names no live picture and gets -1 everywhere.
    for (const int handle : {-1, BackScreen, 0, 12345, INT_MAX, deleted}) {
        EXPECT_EQ(DrawGraphic(0, 0, handle, 1), -1) << handle;
        EXPECT_EQ(DrawGraphicMirrored(0, 0, handle, 1), -1) << handle;
        EXPECT_EQ(DrawGraphicStretched(0, 0, 4, 4, handle, 1), -1) << handle;
        EXPECT_EQ(DeriveGraphic(0, 0, 1, 1, handle), -1) << handle;
        EXPECT_EQ(DeleteGraphic(handle, 0), -1) << handle;
        EXPECT_EQ(ReadPixel(handle, 0, 0), handle == BackScreen ? static_cast<int>(Background) : -1) << handle;
    }
    EXPECT_EQ(GraphicWidth(deleted), -1);
    // Reads outside a picture, right of its width or above row 0, give -1.
    EXPECT_EQ(ReadPixel(reused, 2, 0), -1);
    EXPECT_EQ(ReadPixel(reused, 0, -1), -1);
    for (const int pixel : Pixels(BackScreen)) {
        ASSERT_EQ(pixel, static_cast<int>(Background));
    }
    EXPECT_EQ(LiveGraphicCount(), 1);

    // Without a back screen there is nothing to draw on.
    platform::ShutdownGraphics();
    // Whether or not this creation succeeds without a back screen, drawing it must fail.
    const int picture = CreateGraphic(2, 2, 0);
    EXPECT_EQ(DrawGraphic(0, 0, picture, 0), -1);
    EXPECT_EQ(ClearDrawTarget(), -1);
    EXPECT_EQ(DrawRectangle(0, 0, 1, 1, 0, 1), -1);
    // After shutdown the view has no pixels.
    EXPECT_EQ(platform::BackScreenView().pixels, nullptr);
}

// InitGraphics drops every picture, resets blending and lays out the back screen with a stride
// equal to its width.
TEST_F(Graphics, InitGraphicsStartsAfresh) {
    const int old = CreateGraphic(2, 2, 0);
    SetBlendMode(BlendAlpha, 10);
    platform::InitGraphics(320, 240);
    EXPECT_EQ(LiveGraphicCount(), 0);
    EXPECT_EQ(GraphicWidth(old), -1);
    // A new handle must not reuse the old value, so the stale handle still reads as invalid
    // afterwards.
    EXPECT_NE(CreateGraphic(3, 3, 0), old);
    EXPECT_EQ(GraphicWidth(old), -1);
    const platform::FrameView view = platform::BackScreenView();
    EXPECT_EQ(view.width, 320);
    EXPECT_EQ(view.height, 240);
    EXPECT_EQ(view.stride, 320);
    // Alpha 10 left over from before would have kept this pixel near black; full white shows
    // blending was reset.
    DrawRectangle(0, 0, 1, 1, 0xFFFF, 1);  // blending was switched off
    EXPECT_EQ(view.pixels[0], 0xFFFF);
    EXPECT_EQ(view.pixels[1], 0);
}

}  // namespace
