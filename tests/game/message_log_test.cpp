/*
 * Checks the message log kept in the messages slot array. LogMessage and AddMessage put a new
 * message in the lowest free slot at y 160 and push older ones up so the nearest stands at least
 * 13 pixels above it. UpdateMessages ages each message and raises it half a pixel, freeing
 * messages above the top limit or past 250 updates. Text is copied and cut to at most 259 bytes.
 * DrawMessages draws four black offset copies and one coloured copy per message, all black copies
 * first, checked on a headless renderer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "game/base/message_log.h"
#include "game/base/text.h"
#include "screen_fixture.h"

namespace {

// Slot order matches logging order here, since these tests free a slot only before a later message
// takes it.
std::vector<double> UsedYs() {
    std::vector<double> ys;
    for (const CMessage& slot : messages) {
        if (slot.used != 0) ys.push_back(slot.y);
    }
    return ys;
}

int UsedCount() { return static_cast<int>(UsedYs().size()); }

class MessageLog : public ::testing::Test {
protected:
    void SetUp() override { ClearMessages(); }
    void TearDown() override { ClearMessages(); }
};

TEST_F(MessageLog, FirstMessageStandsAtTheStartLineAndMovesNothing) {
    LogMessage("ようこそ、ここへ！");
    ASSERT_EQ(UsedYs(), std::vector<double>{160.0});
    EXPECT_EQ(messages[0].color, TextWhite);
    EXPECT_EQ(messages[0].age, 0);
    EXPECT_STREQ(messages[0].text, "ようこそ、ここへ！");
}

TEST_F(MessageLog, NewMessagePushesOlderOnesUpToThePushUpLine) {
    struct Case {
        int updatesBefore;  // updates between the first and the second message
        double firstAfterPush;
    };
    // Each update raises the first message half a pixel, so after 26 updates it is at 160 - 13 =
    // 147 and after 100 at 110; the push only moves it when it stands below 147.
    const Case cases[] = {
        {0, 147.0},   // two in one frame
        {1, 147.0},   // 159.5 is pushed up to the line
        {26, 147.0},  // exactly on the line: not moved, 13 pixels apart
        {27, 146.5},  // above it: not moved, 13.5 pixels apart
        {100, 110.0},
    };
    for (const Case& c : cases) {
        ClearMessages();
        LogMessage("one");
        for (int i = 0; i < c.updatesBefore; ++i) UpdateMessages();
        LogMessage("two");
        EXPECT_EQ(UsedYs(), (std::vector<double>{c.firstAfterPush, 160.0})) << c.updatesBefore << " updates";
    }
}

// The push amount comes from the lowest older message and applies to all of them, so their
// 13-pixel spacing stays.
TEST_F(MessageLog, PushUpKeepsTheDistancesBetweenOlderMessages) {
    LogMessage("a");
    for (int i = 0; i < 4; ++i) UpdateMessages();  // 158.0
    LogMessage("b");                               // a to 147.0
    UpdateMessages();                              // 146.5, 159.5
    LogMessage("c");                               // both up by 12.5
    EXPECT_EQ(UsedYs(), (std::vector<double>{134.0, 147.0, 160.0}));
}

// Messages logged in one frame stack 13 apart, and the next update raises both together.
TEST_F(MessageLog, TwoMessagesOfOneFrameAfterThatFramesUpdate) {
    LogMessage("ようこそ、ここへ！");
    LogMessage("[ Stage 1 ]");
    UpdateMessages();
    EXPECT_EQ(UsedYs(), (std::vector<double>{146.5, 159.5}));
}

TEST_F(MessageLog, MessagesPushedAboveTheTopLimitAreFreedBeforeTheRise) {
    struct Case {
        int added;
        double firstY;
        bool firstSurvivesUpdate;
    };
    // Sixteen messages put the first at 160 - 15*13 = -35, above the limit, so the next update
    // frees it; fifteen put it at -22, which survives.
    const Case cases[] = {{16, -35.0, false}, {15, -22.0, true}};
    for (const Case& c : cases) {
        ClearMessages();
        for (int i = 0; i < c.added; ++i) LogMessage("m");
        EXPECT_DOUBLE_EQ(messages[0].y, c.firstY) << c.added;
        UpdateMessages();
        EXPECT_EQ(messages[0].used != 0, c.firstSurvivesUpdate) << c.added;
        EXPECT_EQ(UsedCount(), c.firstSurvivesUpdate ? c.added : c.added - 1) << c.added;
    }
    // The test sees y before the rise: -32.0 itself stays, and rises to -32.5.
    ClearMessages();
    LogMessage("edge");
    messages[0].y = -32.0;
    UpdateMessages();
    ASSERT_EQ(messages[0].used, 1);
    EXPECT_DOUBLE_EQ(messages[0].y, -32.5);
    UpdateMessages();
    EXPECT_EQ(messages[0].used, 0);
}

TEST_F(MessageLog, AFullLogDropsTheNewMessageAndMovesNothing) {
    // MessageSlotCount messages fill every slot.
    for (int i = 0; i < MessageSlotCount; ++i) LogMessage("m");
    const std::vector<double> before = UsedYs();
    LogMessage("thirty-third");
    EXPECT_EQ(UsedYs(), before);
    for (const CMessage& slot : messages) EXPECT_STRNE(slot.text, "thirty-third");
    // A full log gives a null slot.
    EXPECT_EQ(AllocMessage(), nullptr);
}

TEST_F(MessageLog, AMessageLivesForTwoHundredFiftyUpdates) {
    LogMessage("old");
    // 250 half-pixel rises take the message from 160 to 35; the 251st update frees it.
    for (int i = 0; i < 250; ++i) UpdateMessages();
    ASSERT_EQ(messages[0].used, 1);
    EXPECT_EQ(messages[0].age, 250);
    EXPECT_DOUBLE_EQ(messages[0].y, 35.0);
    UpdateMessages();
    EXPECT_EQ(messages[0].used, 0);
}

TEST_F(MessageLog, FreedSlotsAreTakenAgainLowestFirst) {
    LogMessage("a");
    LogMessage("b");
    LogMessage("c");
    messages[0].used = 0;
    messages[1].used = 0;
    // AddMessage takes the colour, here 11; freed slot 0 is reused before slot 1.
    AddMessage(11, "d");
    EXPECT_EQ(messages[0].used, 1);
    EXPECT_STREQ(messages[0].text, "d");
    EXPECT_EQ(messages[0].color, 11);
    EXPECT_EQ(messages[1].used, 0);
}

TEST_F(MessageLog, LongTextsAreCutWithoutSplittingACharacter) {
    struct Case {
        std::string text;
        std::size_t keptBytes;
    };
    // When a two-byte character would straddle the 259-byte limit the cut comes before it: 258 x's
    // plus one keep 258 bytes, 257 x's plus two keep 257 + 2 = 259.
    const Case cases[] = {
        {std::string(300, 'x'), 259},          {std::string(259, 'x'), 259},
        {std::string(258, 'x') + "あ", 258},  // the character would need bytes 259 and 260
        {std::string(257, 'x') + "あい", 259}, {"", 0},
    };
    for (const Case& c : cases) {
        ClearMessages();
        LogMessage(c.text.c_str());
        ASSERT_EQ(messages[0].used, 1);
        EXPECT_EQ(std::strlen(messages[0].text), c.keptBytes) << c.text.size();
        EXPECT_EQ(std::string(messages[0].text), c.text.substr(0, c.keptBytes));
    }
}

TEST_F(MessageLog, TheTextIsCopied) {
    char text[] = "You die.";
    LogMessage(text);
    // Overwriting the caller's buffer leaves the stored text as it was.
    std::strcpy(text, "changed");
    EXPECT_STREQ(messages[0].text, "You die.");
}

TEST_F(MessageLog, FormattedMessagesAreWhite) {
    LogMessageF("[ Stage %d ]", 3);
    // Formatted text is cut at 259 bytes like plain text.
    LogMessageF("%s", std::string(2000, 'y').c_str());
    EXPECT_STREQ(messages[0].text, "[ Stage 3 ]");
    EXPECT_EQ(messages[0].color, TextWhite);
    EXPECT_EQ(std::strlen(messages[1].text), 259u);
}

TEST_F(MessageLog, AnEmptyMessageTakesASlotAndPushes) {
    LogMessage("a");
    LogMessage("");
    EXPECT_EQ(UsedYs(), (std::vector<double>{147.0, 160.0}));
}

class MessageLogDrawing : public HeadlessScreen {
protected:
    void SetUp() override {
        HeadlessScreen::SetUp();
        ClearMessages();
    }
    void TearDown() override {
        ClearMessages();
        HeadlessScreen::TearDown();
    }
    // Fills a slot directly, so a test can choose any y and colour.
    static void Place(int slot, int color, const char* text, double y) {
        messages[slot].used = 1;
        messages[slot].color = color;
        messages[slot].age = 0;
        std::strcpy(messages[slot].text, text);
        messages[slot].y = y;
    }
    // Black outlines only show on a ground that is not black.
    template <typename Draw>
    static Snapshot RenderOnGrey(Draw draw) {
        return Render([&] {
            DrawRectangle(0, 0, Width, Height, MakeColor(96, 96, 96), 1);
            draw();
        });
    }
    static void DrawCopy(int color, int x, int y, const char* text) {
        SelectTextColor(color);
        DrawTextCentered(x, y, text);
    }
};

TEST_F(MessageLogDrawing, RowsAreTheOffsetPositionsTruncatedTowardZero) {
    struct Case {
        double y;
        int centre, left, up, down;  // rows of the coloured copy and of three outline copies
    };
    // Each copy's row is y plus its offset, cut toward zero: at y -0.5 the lower copy at 0.5 and
    // the coloured copy at -0.5 both land on row 0; at -1.5 the upper copy at -2.5 goes to row -2.
    const Case cases[] = {
        {-0.5, 0, 0, -1, 0},  // the lower black copy lands on row 0 as well
        {146.5, 146, 146, 145, 147},
        {159.5, 159, 159, 158, 160},
        {-1.5, -1, -1, -2, 0},
    };
    for (const Case& c : cases) {
        ClearMessages();
        Place(0, TextWhite, "You win.", c.y);
        const Snapshot drawn = RenderOnGrey([] { DrawMessages(); });
        const Snapshot expected = RenderOnGrey([&] {
            // Black copies one pixel left, right, up and down of column 160, then the coloured
            // copy over them.
            DrawCopy(TextBlack, 159, c.left, "You win.");
            DrawCopy(TextBlack, 161, c.left, "You win.");
            DrawCopy(TextBlack, 160, c.up, "You win.");
            DrawCopy(TextBlack, 160, c.down, "You win.");
            DrawCopy(TextWhite, 160, c.centre, "You win.");
        });
        EXPECT_EQ(drawn, expected) << "y " << c.y;
        // Even at y -1.5 part of the text is visible.
        EXPECT_NE(drawn, RenderOnGrey([] {})) << "y " << c.y;
    }
}

// Two messages one row apart: drawn message by message, the second one's black outline
// would cut into the first one's colour.
TEST_F(MessageLogDrawing, AllBlackCopiesComeBeforeAnyColouredCopy) {
    Place(0, 11, "You gain a life.", 100.0);
    Place(1, TextWhite, "You gain a life.", 101.0);
    const Snapshot drawn = RenderOnGrey([] { DrawMessages(); });
    const Snapshot expected = RenderOnGrey([] {
        // Each outline offset is drawn for both messages before the next offset, and both coloured
        // copies follow all black ones.
        const std::pair<int, int> outline[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (const auto& [dx, dy] : outline) {
            DrawCopy(TextBlack, 160 + dx, 100 + dy, "You gain a life.");
            DrawCopy(TextBlack, 160 + dx, 101 + dy, "You gain a life.");
        }
        DrawCopy(11, 160, 100, "You gain a life.");
        DrawCopy(TextWhite, 160, 101, "You gain a life.");
    });
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(textColor, TextWhite);  // the colour of the highest used slot
}

TEST_F(MessageLogDrawing, AnEmptyLogDrawsNothingAndKeepsTheColour) {
    SelectTextColor(2);
    EXPECT_EQ(CountLit(Render([] { DrawMessages(); })), 0);
    // With no used slot no colour is selected, so the earlier text colour stays.
    EXPECT_EQ(textColor, 2);
}

}  // namespace
