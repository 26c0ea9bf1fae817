// What each phase of the mini-game puts on the screen, read back pixel by pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "game/base/keys.h"
#include "game/base/text.h"
#include "mini_game_fixture.h"
#include "minigame/mini_game.h"
#include "platform/inspect.h"
#include "platform/kit.h"

namespace minigame_test {
namespace {

using platform::inspect::ReadPixel;

// RGB565 values as ReadPixel reports them; Yellow is full red (0xF800) plus full green (0x07E0).
constexpr int WhitePixel = 0xFFFF;
constexpr int Yellow = 0xFFE0;
constexpr int BlackPixel = 0x0000;

class MiniGameDrawTest : public MiniGameTest {
protected:
    int Pixel(int x, int y) { return ReadPixel(BackScreen, x, y); }
    // Clearing first means pixels left by an earlier Draw cannot satisfy a check.
    void Redraw(CMG_Vek_game& game) {
        ClearDrawTarget();
        game.Draw();
    }
    // Whether some pixel of the rectangle has the colour.
    bool Shows(int colour, int left, int top, int right, int bottom) {
        // The rectangle is half-open, so right and bottom are excluded.
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                if (Pixel(x, y) == colour) {
                    return true;
                }
            }
        }
        return false;
    }
};

TEST_F(MiniGameDrawTest, IntroShowsItsBackgroundAndThePegInTheMiddle) {
    CMG_Vek_game game;
    // A game that has not been updated draws its intro. The 64x64 peg covers x 128 to 191 and y
    // 160 to 223, with the intro background on every side of it.
    Redraw(game);
    EXPECT_EQ(Pixel(0, 0), Rgb565(IntroBackground));
    EXPECT_EQ(Pixel(128, 160), Rgb565(Peg));
    EXPECT_EQ(Pixel(191, 223), Rgb565(Peg));
    EXPECT_EQ(Pixel(127, 160), Rgb565(IntroBackground));
    EXPECT_EQ(Pixel(192, 223), Rgb565(IntroBackground));
    EXPECT_EQ(Pixel(128, 224), Rgb565(IntroBackground));
}

TEST_F(MiniGameDrawTest, FirstFrameOfPlay) {
    CMG_Vek_game game;
    // Holding the action key for one Update leaves the intro, so everything below describes the
    // first play frame.
    HoldKeys({KeyAction});
    game.Update();
    Redraw(game);

    EXPECT_EQ(Pixel(319, 0), Rgb565(PlayBackground));
    // The peg now covers (64, 110) to (127, 173) and thrower cell 0 covers (228, 154) to (243,
    // 169). At x 246 the ring's back strip fills rows 154 to 169 and its front strip fills rows
    // 170 to 185, clipped at x 319.
    EXPECT_EQ(Pixel(64, 110), Rgb565(Peg));
    EXPECT_EQ(Pixel(127, 173), Rgb565(Peg));
    EXPECT_EQ(Pixel(228, 154), Rgb565(ThrowerCells[0]));
    EXPECT_EQ(Pixel(243, 169), Rgb565(ThrowerCells[0]));
    EXPECT_EQ(Pixel(246, 154), Rgb565(RingBack));
    EXPECT_EQ(Pixel(319, 169), Rgb565(RingBack));
    EXPECT_EQ(Pixel(246, 170), Rgb565(RingFront));
    EXPECT_EQ(Pixel(319, 185), Rgb565(RingFront));

    // One icon per try, 17 pixels apart from x 1.
    for (int x : {1, 18, 35}) {
        EXPECT_EQ(Pixel(x, 183), Rgb565(TryIcon)) << x;
        EXPECT_EQ(Pixel(x + 15, 198), Rgb565(TryIcon)) << x;
    }
    EXPECT_EQ(Pixel(0, 183), Rgb565(PlayBackground));
    EXPECT_EQ(Pixel(17, 183), Rgb565(PlayBackground));
    EXPECT_EQ(Pixel(52, 183), Rgb565(PlayBackground));

    // pow 1: a yellow bar 3 pixels wide on rows 230 to 238.
    EXPECT_EQ(Pixel(0, 230), Yellow);
    EXPECT_EQ(Pixel(2, 238), Yellow);
    // The checks one column and one row past each edge pin the bar's exact size.
    EXPECT_NE(Pixel(3, 230), Yellow);
    EXPECT_NE(Pixel(0, 239), Yellow);
    EXPECT_NE(Pixel(0, 229), Yellow);

    // Here the POW and score lines are only checked for some black pixel; their exact text is
    // compared in PlayAndResultTextsReadExactly.
    EXPECT_TRUE(Shows(BlackPixel, 0, 220, 40, 230)) << "POW line";
    EXPECT_TRUE(Shows(BlackPixel, 0, 200, 50, 210)) << "score line";
    // The play frame leaves the current text colour at black.
    EXPECT_EQ(textColor, TextBlack);
}

TEST_F(MiniGameDrawTest, PowerBarWidthAndColour) {
    CMG_Vek_game game;
    HoldKeys({KeyAction});
    game.Update();
    struct Case {
        int pow;
        int width;
        int colour;
    };
    // The width is pow * 320 / 100, truncated: 50 gives 160, 99 gives 316 (from 316.8) and 1 gives
    // 3. At 100 the bar turns white and fills all 320 columns.
    for (const Case& c : {Case{50, 160, Yellow}, Case{99, 316, Yellow}, Case{100, 320, WhitePixel}}) {
        SCOPED_TRACE(c.pow);
        game.pow = c.pow;
        Redraw(game);
        EXPECT_EQ(Pixel(c.width - 1, 238), c.colour);
        // A full-width bar has no column to its right to check.
        if (c.width < 320) {
            EXPECT_EQ(Pixel(c.width, 238), Rgb565(PlayBackground));
        }
    }
}

TEST_F(MiniGameDrawTest, TheRingPassesBehindThePegAndInFrontOfIt) {
    CMG_Vek_game game;
    HoldKeys({KeyAction});
    game.Update();
    game.thrown.x = 40.7;
    game.thrown.y = 120.9;  // back strip rows 104 to 119, front strip rows 120 to 135
    game.player.frame = 2;
    Redraw(game);
    // The peg spans rows 110 to 173 at x 64 to 127. At (70, 112) the peg covers the back strip, at
    // (70, 125) the front strip covers the peg, and at row 136, below the front strip, the peg
    // shows again. So the back strip, peg and front strip are drawn in that order.
    EXPECT_EQ(Pixel(70, 112), Rgb565(Peg)) << "the peg covers the back strip";
    EXPECT_EQ(Pixel(70, 105), Rgb565(RingBack));
    EXPECT_EQ(Pixel(40, 104), Rgb565(RingBack)) << "positions are truncated";
    EXPECT_EQ(Pixel(39, 104), Rgb565(PlayBackground));
    EXPECT_EQ(Pixel(70, 125), Rgb565(RingFront)) << "the front strip covers the peg";
    EXPECT_EQ(Pixel(40, 120), Rgb565(RingFront));
    EXPECT_EQ(Pixel(70, 136), Rgb565(Peg));
    // player.frame 2 selects thrower cell 2 at its play position.
    EXPECT_EQ(Pixel(230, 160), Rgb565(ThrowerCells[2]));
}

// The lines are compared with the same texts drawn alone over the same background, so a
// wrong word, space or position shows.
TEST_F(MiniGameDrawTest, PlayAndResultTextsReadExactly) {
    CMG_Vek_game game;
    HoldKeys({KeyAction});
    game.Update();
    game.pow = 37;
    game.total = 123;
    // Table 4 cell 0 is the play background, used to rebuild the bare scene for comparison.
    const int background = game.tables[4].Get(0);
    const auto rows = [&](int top, int bottom) {
        std::vector<int> pixels;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < 320; ++x) pixels.push_back(Pixel(x, y));
        }
        return pixels;
    };
    struct Case {
        const char* what;
        std::int32_t phase;
        int top;
        int bottom;
        // Draws the text this phase should show, using the same calls, colours and positions.
        void (*expected)();
    };
    const Case cases[] = {
        {"play", MiniGamePlay, 200, 230,
         [] {
             SelectTextColor(TextBlack);
             DrawTextAt(0, 220, "POW:37");
             DrawTextAt(0, 200, "Score :123");
         }},
        {"result", MiniGameResult, 40, 100,
         [] {
             DrawOutlinedTextCentered(160, 50, TextWhite, "トータルスコア");
             DrawOutlinedTextCentered(160, 70, TextWhite, "123 点");
         }},
    };
    // Each phase draws the game, then redraws only the background and the expected text. The first
    // check proves the expected text really marks those rows, and the second that the game's
    // pixels match it exactly. Rows 40 to 99 lie above the result's peg, so only background and
    // text count there.
    for (const Case& c : cases) {
        game.phase = c.phase;
        Redraw(game);
        const std::vector<int> drawn = rows(c.top, c.bottom);
        ClearDrawTarget();
        DrawGraphic(0, 0, background, 1);
        const std::vector<int> bare = rows(c.top, c.bottom);
        c.expected();
        EXPECT_NE(rows(c.top, c.bottom), bare) << c.what;
        EXPECT_EQ(drawn, rows(c.top, c.bottom)) << c.what;
    }
}

// Left of and above the screen, rounding down and truncating differ: (-0.5, -4.7) must put
// the front strip at (0, -4), so its last visible pixel is (127, 11).
TEST_F(MiniGameDrawTest, NegativePositionsAreTruncatedTowardZero) {
    CMG_Vek_game game;
    HoldKeys({KeyAction});
    game.Update();
    // Rounding down would give (-1, -5), moving the strip's last visible pixel to (126, 10).
    game.thrown.x = -0.5;
    game.thrown.y = -4.7;
    Redraw(game);
    EXPECT_EQ(Pixel(127, 11), Rgb565(RingFront));
    EXPECT_EQ(Pixel(127, 12), Rgb565(PlayBackground));
    EXPECT_EQ(Pixel(128, 11), Rgb565(PlayBackground));
}

TEST_F(MiniGameDrawTest, NoTriesLeftDrawsNoIcon) {
    CMG_Vek_game game;
    // With no tries set before play begins, the first icon slot at x 1 shows plain background.
    game.SetTries(0);
    HoldKeys({KeyAction});
    game.Update();
    Redraw(game);
    EXPECT_EQ(Pixel(1, 183), Rgb565(PlayBackground));
}

TEST_F(MiniGameDrawTest, ResultShowsTheTotalInOutlinedWhiteOverThePeg) {
    CMG_Vek_game game;
    // Setting the phase directly skips play. The result draws the peg at its intro place over the
    // play background.
    game.phase = MiniGameResult;
    game.total = 255;
    Redraw(game);
    EXPECT_EQ(Pixel(0, 0), Rgb565(PlayBackground));
    EXPECT_EQ(Pixel(128, 160), Rgb565(Peg));
    EXPECT_EQ(Pixel(127, 160), Rgb565(PlayBackground));
    // The black check spans one more row above and below than the white one, to catch the outline
    // around the heading.
    EXPECT_TRUE(Shows(WhitePixel, 100, 50, 220, 62)) << "heading";
    EXPECT_TRUE(Shows(BlackPixel, 100, 49, 220, 63)) << "its outline";
    EXPECT_TRUE(Shows(WhitePixel, 130, 70, 190, 82)) << "total";
    EXPECT_FALSE(Shows(WhitePixel, 0, 90, 320, 160));
    // The result leaves the current text colour at white.
    EXPECT_EQ(textColor, TextWhite);
}

TEST_F(MiniGameDrawTest, WithoutItsPictureOnlyTextsAndTheBarAppear) {
    // Without the sheet every cell is empty, so nothing white appears and the middle stays black.
    // In play, pow 100 still draws the full white bar up to x 319 while the thrower's area stays
    // black.
    std::filesystem::remove(folder / "dat" / "bmp_ve.bmp");
    CMG_Vek_game game;
    Redraw(game);
    EXPECT_FALSE(Shows(WhitePixel, 0, 0, 320, 240));
    EXPECT_EQ(Pixel(160, 180), BlackPixel);

    HoldKeys({KeyAction});
    game.Update();
    game.pow = 100;
    Redraw(game);
    EXPECT_EQ(Pixel(319, 238), WhitePixel);
    EXPECT_EQ(Pixel(240, 160), BlackPixel);
}

}  // namespace
}  // namespace minigame_test
