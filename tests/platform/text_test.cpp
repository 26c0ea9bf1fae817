// Texts here are Shift-JIS, as the game keeps them: this file is compiled to CP932.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "graphics_fixtures.h"
#include "text/text.h"

namespace {

using platform::inspect::ReadPixel;

// Pixels are compared in row order, so pixel (x, y) sits at index y * ScreenWidth + x.
constexpr int ScreenWidth = 200;
constexpr int ScreenHeight = 24;
// The colour Render draws with unless a test names another.
constexpr unsigned White = 0xFFFF;

class Text : public ::testing::Test {
protected:
    // Every test starts from the same graphics, no blending, and the same face, size 10 and weight
    // 0, so widths agree between tests. ASSERT stops a test whose font setting fails before it
    // measures anything.
    void SetUp() override {
        platform::InitGraphics(ScreenWidth, ScreenHeight);
        SetBlendMode(BlendNone, 0);
        ASSERT_EQ(SetDefaultFontFace("ＭＳ 明朝", -1), 0);
        ASSERT_EQ(SetDefaultFontSize(10), 0);
        ASSERT_EQ(SetDefaultFontWeight(0), 0);
    }
    void TearDown() override {
        platform::ShutdownText();
        platform::ShutdownGraphics();
    }

    static int Width(const std::string& text) { return GetTextWidth(text.c_str(), static_cast<int>(text.size()), 0); }

    // Clears the target first, so the returned picture holds this text alone. It also expects
    // DrawTextString to report success with 0.
    static std::vector<int> Render(const std::string& text, int x, int y, unsigned colour = White) {
        ClearDrawTarget();
        EXPECT_EQ(DrawTextString(x, y, text.c_str(), colour, 0), 0);
        return Pixels(BackScreen);
    }

    // Unlit pixels are 0 on the cleared target, so any non-zero pixel counts as ink.
    static int LitCount(const std::vector<int>& pixels) {
        int lit = 0;
        for (const int pixel : pixels) {
            lit += pixel != 0 ? 1 : 0;
        }
        return lit;
    }
};

// A byte in these ranges starts a two-byte Shift-JIS character. The split loop steps by it, so no
// split falls between the two bytes.
bool IsLead(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

// The samples mix ASCII, full-width Japanese with a full-width space, and half-width katakana, so
// both one-byte and two-byte characters are measured.
const char* const Samples[] = {
    "highscore:1234",    "スタート　展示室　終了", "トロフィー「エビ」をゲット！",
    "Life:3 ｽﾃｰｼﾞ",  // half-width katakana are single bytes
    "fps:50.0 (a:20ms)",
};

TEST_F(Text, WidthIsTheAdvanceThatDrawingUses) {
    // Drawing a prefix and then the rest at the prefix's width gives the same picture as
    // drawing the whole text at once.
    for (const char* sample : Samples) {
        const std::string text = sample;
        const std::vector<int> whole = Render(text, 3, 4);
        ASSERT_GT(LitCount(whole), 0) << sample;
        // Splits run from 0 (empty head) to text.size() (empty tail). Half-width katakana bytes
        // are not lead bytes, so "ｽﾃｰｼﾞ" is split after each byte.
        for (std::size_t split = 0; split <= text.size();
             split += IsLead(static_cast<unsigned char>(text[split])) ? 2 : 1) {
            const std::string head = text.substr(0, split);
            const std::string tail = text.substr(split);
            ClearDrawTarget();
            DrawTextString(3, 4, head.c_str(), White, 0);
            // Measured with a byte count over the whole text, this must equal measuring the head
            // on its own up to its terminator.
            const int headWidth = GetTextWidth(text.c_str(), static_cast<int>(split), 0);
            EXPECT_EQ(headWidth, Width(head));
            DrawTextString(3 + headWidth, 4, tail.c_str(), White, 0);
            ASSERT_EQ(Pixels(BackScreen), whole) << sample << " split at byte " << split;
            if (split == text.size()) {
                break;
            }
        }
        // The check begins one column past 3 + width, so ink may still touch the column at the
        // measured edge.
        if (ScreenWidth > 3 + Width(text)) {
            // Nothing lies right of the measured width.
            for (int y = 0; y < ScreenHeight; ++y) {
                for (int x = 3 + Width(text) + 1; x < ScreenWidth; ++x) {
                    ASSERT_EQ(whole[static_cast<std::size_t>(y * ScreenWidth + x)], 0) << sample;
                }
            }
        }
    }
}

TEST_F(Text, PrefixWidthsCountWholeCharactersOnly) {
    const int half = Width("a");
    ASSERT_GT(half, 0);
    // A Mincho face for Japanese sets full-width characters at twice the half width.
    const int full = Width("あ");
    EXPECT_EQ(full, 2 * half);
    const char* text = "あいう";
    // A count that cuts a two-byte character counts nothing for it: 1 byte gives 0, 3 gives full,
    // 5 gives 2 * full.
    const int expected[] = {0, 0, full, full, 2 * full, 2 * full, 3 * full};
    for (int count = 0; count <= 6; ++count) {
        EXPECT_EQ(GetTextWidth(text, count, 0), expected[count]) << count << " bytes";
    }
    EXPECT_EQ(GetTextWidth("ab", 100, 0), 2 * half);  // stops at the terminator
    // A negative count measures nothing, and an empty text measures 0. A null text is an error,
    // -1.
    EXPECT_EQ(GetTextWidth("ab", -1, 0), 0);
    EXPECT_EQ(GetTextWidth("", 5, 0), 0);
    EXPECT_EQ(GetTextWidth(nullptr, 5, 0), -1);
    // Every printable ASCII character takes the half width, so the title menu's two forms
    // of an entry ("<> x <>" and "   x   ") stand at the same place.
    for (char c = 0x20; c < 0x7F; ++c) {
        EXPECT_EQ(Width(std::string(1, c)), half) << "'" << c << "'";
    }
    // "<> " and "   " are both three half-width characters, so equal half widths put the entry at
    // the same place.
    EXPECT_EQ(Width("<> スタート <>"), Width("   スタート   "));
}

TEST_F(Text, BrokenShiftJisIsSkippedSafely) {
    const int ab = Width("ab");
    struct Case {
        const char* text;
        const char* name;
    };
    // Each literal is split after its escapes because a hex escape would otherwise swallow the
    // following "b" as a digit. Every case holds "a" and "b" plus bytes that must add neither
    // width nor ink.
    const Case cases[] = {
        {"a\x80"
         "b",
         "unused byte 0x80"},
        {"a\xFD"
         "b",
         "unused byte 0xFD"},
        {"ab\x82", "lead byte before the terminator"},
        {"a\xA0"
         "b",
         "unused byte 0xA0"},
        {"a\x01\x1F"
         "b",
         "control characters"},
    };
    const std::vector<int> clean = Render("ab", 0, 0);
    for (const Case& c : cases) {
        EXPECT_EQ(Width(c.text), ab) << c.name;
        EXPECT_EQ(Render(c.text, 0, 0), clean) << c.name;
    }
    // A lead byte with no second byte inside the count: the character is left out.
    EXPECT_EQ(GetTextWidth("aあ", 2, 0), Width("a"));
}

// Every lit pixel must be exactly yellow, with no blended shades, and lie in x from 10 to 10 +
// width and y from 5 to 14, the ten rows of size 10 drawn at y = 5.
TEST_F(Text, JapaneseIsDrawnCrispInsideItsBox) {
    const std::string text = "展示室";
    const int width = Width(text);
    const std::vector<int> pixels = Render(text, 10, 5, MakeColor(255, 255, 0));
    EXPECT_GT(LitCount(pixels), 30);
    for (int y = 0; y < ScreenHeight; ++y) {
        for (int x = 0; x < ScreenWidth; ++x) {
            const int pixel = pixels[static_cast<std::size_t>(y * ScreenWidth + x)];
            if (pixel == 0) {
                continue;
            }
            EXPECT_EQ(pixel, static_cast<int>(MakeColor(255, 255, 0))) << "no grey edges at 10 pixels";
            EXPECT_TRUE(x >= 10 && x < 10 + width && y >= 5 && y < 15) << x << "," << y;
        }
    }
}

TEST_F(Text, TextIsClippedAtEveryEdge) {
    // The picture at a comfortable place, then shifted so that each edge cuts it.
    const std::string text = "ゲームクリア！";
    const int homeX = 60;
    const int homeY = 7;
    const std::vector<int> home = Render(text, homeX, homeY);
    struct Shift {
        int x, y;
    };
    for (const Shift s : {Shift{-5, -4}, Shift{ScreenWidth - 30, ScreenHeight - 6}, Shift{-60, 0}, Shift{0, -9}}) {
        const std::vector<int> shifted = Render(text, s.x, s.y);
        for (int y = 0; y < ScreenHeight; ++y) {
            for (int x = 0; x < ScreenWidth; ++x) {
                // Each shifted pixel is matched with its home pixel. For shift (-5, -4), pixel (0,
                // 0) matches home (65, 11); a home place off the screen must be 0.
                const int hx = x - s.x + homeX;
                const int hy = y - s.y + homeY;
                const bool inside = hx >= 0 && hx < ScreenWidth && hy >= 0 && hy < ScreenHeight;
                const int expected = inside ? home[static_cast<std::size_t>(hy * ScreenWidth + hx)] : 0;
                ASSERT_EQ(shifted[static_cast<std::size_t>(y * ScreenWidth + x)], expected)
                    << "at " << s.x << "," << s.y << " pixel " << x << "," << y;
            }
        }
    }
    // Coordinates at the int limits, or far beyond this text's width, must leave the screen empty.
    for (const Shift s :
         {Shift{INT_MIN, 0}, Shift{INT_MAX, 0}, Shift{0, INT_MIN}, Shift{0, INT_MAX}, Shift{-100000, 5}}) {
        EXPECT_EQ(LitCount(Render(text, s.x, s.y)), 0) << s.x << "," << s.y;
    }
    EXPECT_EQ(LitCount(Render("", 5, 5)), 0);
    EXPECT_EQ(DrawTextString(0, 0, nullptr, White, 0), -1);
}

// Opaque text is only 0 or white, so at alpha 128 over the cleared screen each lit pixel must take
// the one value 0x8410. Blending is set back to none before the picture is read.
TEST_F(Text, BlendModeAppliesToText) {
    const std::vector<int> opaque = Render("トロフィー", 2, 2);
    ClearDrawTarget();
    SetBlendMode(BlendAlpha, 128);
    DrawTextString(2, 2, "トロフィー", White, 0);
    SetBlendMode(BlendNone, 0);
    const std::vector<int> blended = Pixels(BackScreen);
    ASSERT_GT(LitCount(opaque), 0);
    for (std::size_t i = 0; i < opaque.size(); ++i) {
        ASSERT_EQ(blended[i], opaque[i] == 0 ? 0 : 0x8410) << i;
    }
}

// Going back to weight 0 or size 10 must restore the same ink and width, so no earlier setting
// lingers. Size 0 and a null face are refused with -1.
TEST_F(Text, FontSettingsChangeTheGlyphs) {
    const int normalWidth = Width("Life:3");
    const int normalInk = LitCount(Render("Life:3", 0, 0));
    ASSERT_EQ(SetDefaultFontWeight(7), 0);
    EXPECT_GT(LitCount(Render("Life:3", 0, 0)), normalInk);
    ASSERT_EQ(SetDefaultFontWeight(0), 0);
    EXPECT_EQ(LitCount(Render("Life:3", 0, 0)), normalInk);

    ASSERT_EQ(SetDefaultFontSize(20), 0);
    EXPECT_GT(Width("Life:3"), normalWidth);
    EXPECT_EQ(SetDefaultFontSize(0), -1);
    ASSERT_EQ(SetDefaultFontSize(10), 0);
    EXPECT_EQ(Width("Life:3"), normalWidth);

    // A face that is not installed falls back to one that has Japanese.
    ASSERT_EQ(SetDefaultFontFace("No Such Face", -1), 0);
    EXPECT_GT(LitCount(Render("展示室", 0, 0)), 0);
    EXPECT_EQ(SetDefaultFontFace(nullptr, -1), -1);
}

}  // namespace
