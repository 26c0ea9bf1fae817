/*
 * Tests how trophies are awarded and how the gallery screen behaves. AwardTrophy sets a flag in
 * the shared trophies array and logs a yellow line only the first time. UpdateGallery moves
 * galleryCursor with the arrow keys, wraps at both ends, returns to the title on C and steps the
 * character's walk. DrawGallery is checked by reading back-screen pixels. All of this state is
 * global and outlives a test, so the fixture resets the message log, flags, key records, cursor,
 * game state and player animation before each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/app/scene.h"
#include "game/app/startup.h"
#include "game/base/game_state.h"
#include "game/base/keys.h"
#include "game/base/message_log.h"
#include "game/base/pictures.h"
#include "game/base/text.h"
#include "game/base/trophies.h"
#include "game/screens/gallery.h"
#include "game/world/objects.h"
#include "platform/inspect.h"
#include "platform/kit.h"

namespace {

// Gathers the text of every used message slot in the given colour, in slot order, so a test can
// compare the whole log of one colour at once; an empty log gives an empty vector.
std::vector<std::string> LoggedLines(int color) {
    std::vector<std::string> lines;
    for (const CMessage& m : messages) {
        if (m.used != 0 && m.color == color) lines.emplace_back(m.text);
    }
    return lines;
}

class Trophies : public ::testing::Test {
protected:
    // gameState starts at StateGallery so a test can see whether UpdateGallery switched away from
    // it; the other resets keep one test's keys, flags or animation from leaking into the next.
    void SetUp() override {
        ClearMessages();
        for (std::int32_t& flag : trophies) flag = 0;
        for (CKeyState& key : keys) key = CKeyState{};
        galleryCursor = 0;
        gameState = StateGallery;
        stateFrames = 0;
        player.animCount = 0;
        player.frame = 0;
    }
};

TEST_F(Trophies, AnAwardLogsOneYellowLineOnlyTheFirstTime) {
    // A second award of the same trophy must leave the flag at 1 and add no second line.
    AwardTrophy(0);
    AwardTrophy(0);
    EXPECT_EQ(trophies[0], 1);
    EXPECT_EQ(LoggedLines(TextYellow), std::vector<std::string>{"トロフィー「エビ」をゲット！"});
}

TEST_F(Trophies, TwoAwardsInOneFrameLogInCallOrder) {
    AwardTrophy(4);
    AwardTrophy(5);
    const auto lines = LoggedLines(TextYellow);
    ASSERT_EQ(lines.size(), 2U);
    // Both are in the log; the newer one was pushed in below the older.
    int older = -1;
    int newer = -1;
    // Every slot is scanned by text because the check is about screen position y, not slot order.
    for (int i = 0; i < MessageSlotCount; ++i) {
        if (messages[i].used == 0) continue;
        if (std::string(messages[i].text) == "トロフィー「オレンジジュース」をゲット！") older = i;
        if (std::string(messages[i].text) == "トロフィー「ヴィカ」をゲット！") newer = i;
    }
    ASSERT_GE(older, 0);
    ASSERT_GE(newer, 0);
    EXPECT_LT(messages[older].y, messages[newer].y);
}

// One row of the cursor table: the start cursor, which arrow keys are pressed this frame, and the
// cursor UpdateGallery must leave.
struct CursorCase {
    int start;
    bool left;
    bool right;
    int expected;
};

TEST_F(Trophies, GalleryCursorMovesAndWraps) {
    // The cursor runs from 0 to 6. Left adds one and right subtracts one, so 6 with left wraps to
    // 0 and 0 with right wraps to 6. Both keys from 3 give 2, the same as right alone, and no key
    // leaves 5 unchanged.
    const std::vector<CursorCase> cases = {
        {3, true, false, 4}, {3, false, true, 2}, {6, true, false, 0},
        {0, false, true, 6}, {3, true, true, 2},  {5, false, false, 5},
    };
    for (const CursorCase& c : cases) {
        galleryCursor = c.start;
        keys[KeyLeft].pressed = c.left ? 1 : 0;
        keys[KeyRight].pressed = c.right ? 1 : 0;
        UpdateGallery();
        EXPECT_EQ(galleryCursor, c.expected) << "from " << c.start << " left " << c.left << " right " << c.right;
        // Arrow keys alone never leave the gallery.
        EXPECT_EQ(gameState, StateGallery);
    }
}

TEST_F(Trophies, CKeyReturnsInTheSameFrameAfterTheCursorMovesWithoutWalking) {
    // Non-zero stateFrames and animCount let the test see that C resets stateFrames to 0 but
    // leaves animCount at 17, so the character does not step in the frame that leaves.
    stateFrames = 40;
    player.animCount = 17;
    galleryCursor = 2;
    keys[KeyLeft].pressed = 1;
    keys[KeyC].pressed = 1;
    UpdateGallery();
    // Left still moves the cursor from 2 to 3 in the same call that handles C.
    EXPECT_EQ(galleryCursor, 3);
    EXPECT_EQ(gameState, StateTitle);
    EXPECT_EQ(stateFrames, 0);
    EXPECT_EQ(player.animCount, 17);
}

TEST_F(Trophies, TheCharacterWalksInPlace) {
    std::vector<int> frames;
    // Over 36 calls the frame is sampled each time animCount is a multiple of 9. Four samples are
    // expected, 1, 0, 2, 0, which is the walk cycle with no movement checked.
    for (int i = 0; i < 36; ++i) {
        UpdateGallery();
        if (player.animCount % 9 == 0) frames.push_back(player.frame);
    }
    EXPECT_EQ(frames, (std::vector<int>{1, 0, 2, 0}));
}

// Drawing runs on the real renderer: a description line shows as lit pixels in its row.
class GalleryDrawing : public Trophies {
protected:
    // The real system starts at 320x240 in 16-bit colour. It must initialise before anything is
    // drawn, and the default font face and size are fixed so text pixels come out the same on
    // every run.
    void SetUp() override {
        Trophies::SetUp();
        SetScreenMode(320, 240, 16, 60);
        ASSERT_EQ(InitializeSystem(), 0);
        SetDefaultFontFace("ＭＳ 明朝", -1);
        SetDefaultFontSize(10);
    }
    // Shutting down after each test means graphics and handles made in one drawing test do not
    // survive into the next.
    void TearDown() override { ShutDownSystem(); }

    // Reports whether any non-zero pixel lies in the 12-row band starting at top, over columns 32
    // to 319.
    static bool RowBandLit(int top) {
        for (int y = top; y < top + 12; ++y) {
            for (int x = 32; x < 320; ++x) {
                if (platform::inspect::ReadPixel(BackScreen, x, y) != 0) return true;
            }
        }
        return false;
    }

    // Sets one trophy's flag and the cursor to it, redraws the gallery on a cleared back screen,
    // and reports which of the four rows at y 154, 170, 186 and 202 hold any lit pixel.
    std::vector<bool> DescriptionRows(int trophy, bool earned) {
        trophies[trophy] = earned ? 1 : 0;
        galleryCursor = trophy;
        SetDrawTarget(BackScreen);
        ClearDrawTarget();
        SelectTextColor(TextWhite);
        DrawGallery();
        std::vector<bool> rows;
        for (int k = 0; k < 4; ++k) rows.push_back(RowBandLit(154 + 16 * k));
        return rows;
    }
};

TEST_F(GalleryDrawing, DescriptionLinesFollowTheDollarBreaks) {
    // Earned trophies 2 and 6 fill three rows and trophies 3 and 4 fill one; the fourth row stays
    // dark in every case.
    EXPECT_EQ(DescriptionRows(2, true), (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(DescriptionRows(6, true), (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(DescriptionRows(3, true), (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(DescriptionRows(4, true), (std::vector<bool>{true, false, false, false}));
    // Unearned: a single "？？？？" line.
    EXPECT_EQ(DescriptionRows(2, false), (std::vector<bool>{true, false, false, false}));
}

// Solid stand-ins for the trophy cells and the character's cells show which picture
// stands where.
TEST_F(GalleryDrawing, TrophiesStandRightToLeftWithTheCharacterUnderTheCursor) {
    // Makes a drawable 16x16 graphic filled with one colour. It then resets the creation flag and
    // points drawing back at the back screen, so later calls are unaffected.
    const auto solid = [](int red, int green, int blue) {
        SetCreateDrawableGraphics(1);
        const int handle = CreateGraphic(16, 16, 0);
        SetCreateDrawableGraphics(0);
        SetDrawTarget(handle);
        DrawRectangle(0, 0, 16, 16, MakeColor(red, green, blue), 1);
        SetDrawTarget(BackScreen);
        return handle;
    };
    // Trophy i gets blue 64 + 8*i (trophy 3 is 88), so a pixel read back names the trophy drawn
    // there. Table 6 cell 8 is red, expected wherever a trophy is unearned. Table 0 cell 2 is
    // green, expected under the cursor for player.frame 2.
    for (int i = 0; i < TrophyCount; ++i) cellGraphs[6][i] = solid(0, 0, 64 + 8 * i);
    cellGraphs[6][8] = solid(255, 0, 0);
    cellGraphs[0][2] = solid(0, 255, 0);
    trophies[0] = 1;
    // Any non-zero flag counts as earned, so 7 draws the same as 1.
    trophies[3] = 7;
    galleryCursor = 3;
    player.frame = 2;
    SetDrawTarget(BackScreen);
    ClearDrawTarget();
    DrawGallery();
    for (int i = 0; i < TrophyCount; ++i) {
        // Trophy i stands at x 280 - 42*i, from 280 for trophy 0 down to 28 for trophy 6. Its
        // 16x16 picture fills rows 32 to 47, and row 48 must be blank.
        const int x = 280 - 42 * i;
        const bool earned = i == 0 || i == 3;
        const auto trophyColour = static_cast<int>(earned ? MakeColor(0, 0, 64 + 8 * i) : MakeColor(255, 0, 0));
        EXPECT_EQ(platform::inspect::ReadPixel(BackScreen, x, 32), trophyColour) << "trophy " << i;
        EXPECT_EQ(platform::inspect::ReadPixel(BackScreen, x + 15, 47), trophyColour) << "trophy " << i;
        EXPECT_EQ(platform::inspect::ReadPixel(BackScreen, x, 48), 0) << "trophy " << i;
        // The pixel at (x + 8, 60) is green only under the cursor's trophy, where the character's
        // frame 2 is drawn; under every other trophy it is 0.
        const int below = platform::inspect::ReadPixel(BackScreen, x + 8, 60);
        EXPECT_EQ(below, i == galleryCursor ? static_cast<int>(MakeColor(0, 255, 0)) : 0) << "under trophy " << i;
    }
    // cellGraphs is global and these graphics die with the system at teardown, so their handles
    // are set back to -1.
    for (int& cell : cellGraphs[6]) cell = -1;
    cellGraphs[0][2] = -1;
}

// The name (hidden until earned) and the condition (always shown) in their rows.
TEST_F(GalleryDrawing, NameAndConditionRows) {
    // Copies the full-width rows from top - 2 to top + 13, so a shifted line or a stray stroke
    // near it changes the result.
    const auto band = [](int top) {
        std::vector<int> pixels;
        for (int y = top - 2; y < top + 14; ++y) {
            for (int x = 0; x < 320; ++x) pixels.push_back(platform::inspect::ReadPixel(BackScreen, x, y));
        }
        return pixels;
    };
    // Draws only the given text in white at (32, y) on a cleared screen, giving the exact pixels
    // the gallery row must match.
    const auto textAlone = [&](int y, const char* text) {
        ClearDrawTarget();
        SelectTextColor(TextWhite);
        DrawTextAt(32, y, text);
        return band(y);
    };
    for (const bool earned : {true, false}) {
        trophies[1] = earned ? 1 : 0;
        galleryCursor = 1;
        SetDrawTarget(BackScreen);
        ClearDrawTarget();
        SelectTextColor(TextWhite);
        DrawGallery();
        const auto name = band(90);
        const auto condition = band(122);
        // The name row at y 90 shows the name only when earned and "？？？？" otherwise; the condition
        // row at y 122 is the same either way.
        EXPECT_EQ(name, textAlone(90, earned ? "オレンジの猫" : "？？？？")) << earned;
        EXPECT_EQ(condition, textAlone(122, "条件：ステージ2のアイテムを取ってゴールする。")) << earned;
    }
}

}  // namespace
