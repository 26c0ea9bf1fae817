/*
 * Checks the credits text and the ending screen. UpdateEnding moves creditsScroll down toward
 * -1092, one pixel every third frame or five while the action key is held. At that limit a fresh
 * press of action or X creates miniGame, switches gameState to StateMiniGame with stateFrames
 * reset and gives lives plus one tries. The fixture clears key records and ending state before
 * each test and deletes any mini game the ending made; DrawCredits is compared pixel by pixel on a
 * headless renderer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/app/scene.h"
#include "game/base/game_state.h"
#include "game/base/keys.h"
#include "game/base/text.h"
#include "game/screens/ending.h"
#include "game/screens/mini_game_screen.h"
#include "game/screens/stage_play.h"
#include "game/world/play_session.h"
#include "minigame/mini_game.h"
#include "screen_fixture.h"

namespace {

class Ending : public ::testing::Test {
protected:
    void SetUp() override {
        for (CKeyState& key : keys) key = CKeyState{};
        creditsScroll = 0;
        stateFrames = 0;
        gameState = StateEnding;
        miniGame = nullptr;
    }
    void TearDown() override {
        delete miniGame;
        miniGame = nullptr;
    }
    // fresh makes it a new press in this frame rather than a key held from before.
    static void Hold(int record, bool fresh) {
        keys[record].down = 1;
        keys[record].pressed = fresh ? 1 : 0;
    }
};

TEST(Credits, NinetyLinesWithTheirHeadingsAndPaddedCast) {
    int n = 0;
    while (creditLines[n] != nullptr) ++n;
    // creditLines ends with a null pointer, so counting up to it gives the number of lines.
    ASSERT_EQ(n, 90);
    EXPECT_STREQ(creditLines[0], "ムルクノ");
    EXPECT_STREQ(creditLines[3], "[キャスト]");
    EXPECT_STREQ(creditLines[61], "[Thanks for]");
    EXPECT_STREQ(creditLines[63], " your playing");
    EXPECT_STREQ(creditLines[66], "[制作]");
    EXPECT_STREQ(creditLines[88], "The End");
    // Each cast line: a space, the character, ideographic spaces to nine cells, a name.
    struct Cast {
        int index;
        const char* character;
        int spaces;
    };
    // For example "エビ" takes two cells and is followed by seven ideographic spaces.
    const Cast cast[] = {
        {5, "カボチャ少女", 3}, {6, "スケルトン", 4},     {7, "デンデンムシ", 3}, {8, "エビ", 7},
        {9, "猫", 8},           {10, "緑色の箱", 5},      {11, "SF", 8},          {12, "オレンジジュース", 1},
        {13, "ヴィカ", 6},      {14, "みたらしだんご", 2}};
    const std::string ideographicSpace = "　";
    for (const Cast& c : cast) {
        std::string expectedStart(" ");
        expectedStart.append(c.character);
        const std::string line = creditLines[c.index];
        ASSERT_EQ(line.compare(0, expectedStart.size(), expectedStart), 0) << c.index;
        std::size_t pos = expectedStart.size();
        int spaces = 0;
        while (line.compare(pos, ideographicSpace.size(), ideographicSpace) == 0) {
            ++spaces;
            pos += ideographicSpace.size();
        }
        EXPECT_EQ(spaces, c.spaces) << c.index;
        EXPECT_LT(pos, line.size()) << "a name follows the padding on line " << c.index;
    }
    // These other lines also start with a space and carry text after it.
    for (int i : {19, 20, 25, 26, 31, 36, 41, 46, 47, 48, 53, 58, 68}) {
        EXPECT_EQ(creditLines[i][0], ' ') << i;
        EXPECT_GT(std::strlen(creditLines[i]), 1U) << i;
    }
}

TEST_F(Ending, ScrollsOnePixelEveryThirdFrameOrFiveWhileTheActionKeyIsDown) {
    // Six frames hold two slow steps, giving -2; the held action key then moves five pixels in one
    // frame, to -7.
    for (int i = 0; i < 6; ++i) UpdateEnding();
    EXPECT_EQ(creditsScroll, -2);
    Hold(KeyAction, true);
    UpdateEnding();
    EXPECT_EQ(creditsScroll, -7);
}

TEST_F(Ending, AtTheLimitAFreshPressStartsTheMiniGameWithLivesPlusOneTries) {
    lives = 3;
    // A fast step from -1090 would reach -1095 but stops at -1092; the key was held, not freshly
    // pressed, so the ending stays.
    creditsScroll = -1090;
    Hold(KeyAction, false);  // held through the end: no fresh press
    UpdateEnding();
    EXPECT_EQ(creditsScroll, -1092);
    EXPECT_EQ(gameState, StateEnding);
    EXPECT_EQ(miniGame, nullptr);

    keys[KeyAction] = CKeyState{};
    // X does not speed the scroll, but a fresh press of it at the limit starts the mini game:
    // lives 3 gives 4 tries.
    Hold(KeyX, true);
    UpdateEnding();
    ASSERT_NE(miniGame, nullptr);
    EXPECT_EQ(gameState, StateMiniGame);
    EXPECT_EQ(stateFrames, 0);
    EXPECT_EQ(miniGame->tries, 4);
}

TEST_F(Ending, AFreshActionPressAtTheLimitGivesLivesPlusOneTries) {
    // Zero lives still gives one try.
    for (const int livesLeft : {0, 3}) {
        delete miniGame;
        miniGame = nullptr;
        gameState = StateEnding;
        lives = livesLeft;
        creditsScroll = -1092;
        Hold(KeyAction, true);
        UpdateEnding();
        ASSERT_NE(miniGame, nullptr) << livesLeft;
        EXPECT_EQ(gameState, StateMiniGame);
        EXPECT_EQ(miniGame->tries, livesLeft + 1);
    }
}

TEST_F(Ending, ASlowStepOntoTheLimitItselfCountsAsTheEnd) {
    // One slow step above the limit: reaching -1092 within this frame lets the same frame's fresh
    // X press start the mini game.
    creditsScroll = -1091;
    stateFrames = 2;  // this frame is the third: the slow step
    Hold(KeyX, true);
    UpdateEnding();
    EXPECT_EQ(creditsScroll, -1092);
    EXPECT_NE(miniGame, nullptr);
    EXPECT_EQ(gameState, StateMiniGame);
}

TEST_F(Ending, BeforeTheLimitAFreshPressDoesNotStartTheMiniGame) {
    // Both a fresh X and a fresh action press are tried; from -1086 a fast step only reaches
    // -1091.
    for (const int record : {KeyX, KeyAction}) {
        keys[KeyX] = CKeyState{};
        keys[KeyAction] = CKeyState{};
        creditsScroll = -1086;  // one fast step short of the limit stays above it
        Hold(record, true);
        UpdateEnding();
        EXPECT_GT(creditsScroll, -1092) << record;
        EXPECT_EQ(gameState, StateEnding) << record;
        EXPECT_EQ(miniGame, nullptr) << record;
    }
}

// The credits on the real renderer: at each scroll below, one non-empty line is within
// reach of the screen, outlined at its row; the empty lines around it draw nothing.
class CreditsDrawing : public HeadlessScreen {};

TEST_F(CreditsDrawing, LinesStandTwelvePixelsApartBelowTheScroll) {
    struct Case {
        int scroll;
        int line;
        int y;
    };
    // Each row is 240 plus the scroll plus twelve times the line index: 240 - 1092 + 12*88 = 204,
    // and 240 - 1085 + 1056 = 211.
    const Case cases[] = {{-1092, 88, 204}, {-1085, 88, 211}, {0, 0, 240}};
    for (const Case& c : cases) {
        creditsScroll = c.scroll;
        const Snapshot drawn = Render([] { DrawCredits(); });
        // The expected picture is that one line outlined in white at x 3 on the row.
        const Snapshot expected = Render([&] { DrawOutlinedText(3, c.y, TextWhite, creditLines[c.line]); });
        EXPECT_EQ(drawn, expected) << "scroll " << c.scroll;
    }
    creditsScroll = -1092;
    EXPECT_GT(CountLit(Render([] { DrawCredits(); })), 0) << "\"The End\" shows at the limit";
}

}  // namespace
