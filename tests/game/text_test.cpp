/*
 * Checks the text module: the fixed 32-colour palette, the Shift-JIS rule that a byte prefix never
 * splits a two-byte character, and the formatting helper that cuts its output at 1023 bytes by the
 * same rule. The drawing tests run on the headless screen and compare whole rendered frames, so
 * each drawing call is checked against an equivalent plain DrawTextAt call rather than against
 * stored pixels. Draws use whatever colour SelectTextColor last left in the shared textColor,
 * which several tests also check.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>

#include "game/base/text.h"
#include "screen_fixture.h"

namespace {

// Entries 0 and 16 are both black, which is why the drawing test below finds colour 16 rendering
// like colour 0.
TEST(TextPalette, HoldsTheThirtyTwoColoursInOrder) {
    const CPaletteColor expected[PaletteSize] = {
        {0, 0, 0},     {255, 255, 255}, {128, 128, 128}, {255, 128, 0},   {192, 0, 0},     {0, 128, 64},  {0, 0, 255},
        {128, 64, 0},  {96, 96, 96},    {192, 192, 192}, {255, 0, 255},   {255, 255, 0},   {255, 64, 64}, {0, 255, 0},
        {0, 255, 255}, {192, 128, 64},  {0, 0, 0},       {175, 255, 255}, {160, 160, 160}, {220, 100, 0}, {240, 0, 0},
        {0, 112, 0},   {64, 128, 255},  {200, 100, 0},   {120, 100, 100}, {232, 208, 192}, {165, 0, 255}, {200, 200, 0},
        {180, 70, 50}, {0, 220, 100},   {100, 170, 200}, {200, 170, 70},
    };
    for (int i = 0; i < PaletteSize; ++i) {
        EXPECT_EQ(palette[i].red, expected[i].red) << "index " << i;
        EXPECT_EQ(palette[i].green, expected[i].green) << "index " << i;
        EXPECT_EQ(palette[i].blue, expected[i].blue) << "index " << i;
    }
}

// The result is the longest byte count up to the limit that ends on a character boundary: in
// "ab\x82\xA0" with limit 3, byte 2 is a lead byte whose trail would be byte 3, so only 2 bytes
// are kept.
TEST(ShiftJisPrefix, NeverEndsInsideADoubleByteCharacter) {
    struct Case {
        const char* text;
        int limit;
        int expected;
    };
    const Case cases[] = {
        {"abc", 10, 3},       {"abc", 2, 2},
        {"ab\x82\xA0", 3, 2},                              // the limit falls between lead and trail byte
        {"ab\x82\xA0", 4, 4}, {"\x93\x57\x8E\xA6", 3, 2},  // lead byte 0x93 of a two-byte character
        {"a\xE0\x40z", 2, 1},                              // lead bytes from 0xE0 up
        {"a\xA0\x40", 2, 2},                               // 0xA0 is a single-byte (half-width) character
        {"a\x82", 5, 2},                                   // a lead byte with nothing after it counts alone
        {"", 5, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShiftJisPrefixLength(c.text, c.limit), c.expected) << c.text << " limit " << c.limit;
    }
}

std::string Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Collects the variable arguments into a va_list for FormatText and copies the zero-ended buffer
// into a string; the format attribute lets the compiler check each call's arguments against its
// format.
std::string Formatted(const char* format, ...) {
    char buffer[FormattedTextBytes];
    va_list arguments;
    va_start(arguments, format);
    FormatText(buffer, format, arguments);
    va_end(arguments);
    return buffer;
}

// The literals are read as Shift-JIS bytes, two for "あ", and 1023 bytes plus the ending zero fill
// the buffer: 1022 ASCII bytes leave only the lead byte room at the last place, while 1021 let the
// whole character end exactly at 1023.
TEST(FormattedText, IsCutAt1023BytesWithoutHalfACharacter) {
    const std::string ascii1022(1022, 'i');
    // The cut falls between the two bytes of "あ": the half character is dropped.
    EXPECT_EQ(Formatted("%s%s%s", ascii1022.c_str(), "あ", "WW"), ascii1022);
    EXPECT_EQ(Formatted("%s%s", ascii1022.c_str(), "あ"), ascii1022);
    // A character that ends at byte 1023 is kept whole.
    const std::string ascii1021(1021, 'i');
    EXPECT_EQ(Formatted("%s%s%s", ascii1021.c_str(), "あ", "WW"), ascii1021 + "あ");
    EXPECT_EQ(Formatted("%s", std::string(3000, 'i').c_str()), std::string(1023, 'i'));
    EXPECT_EQ(Formatted("Life:%d", 2), "Life:2");
}

class TextDrawing : public HeadlessScreen {
protected:
    void SetUp() override {
        HeadlessScreen::SetUp();
        SelectTextColor(TextWhite);
    }
    static int TextWidth(const char* text) { return GetTextWidth(text, static_cast<int>(std::strlen(text)), 0); }
};

// Every non-zero pixel must be pure yellow, palette entry 11 converted to RGB565, so the glyphs
// are drawn in one flat colour.
TEST_F(TextDrawing, DrawsInTheSelectedPaletteColour) {
    SelectTextColor(11);
    const Snapshot pixels = Render([] { DrawTextAt(10, 10, "WWW"); });
    int yellow = 0;
    for (int value : pixels) {
        if (value == 0) continue;
        EXPECT_EQ(value, Rgb565(255, 255, 0));
        yellow += 1;
    }
    EXPECT_GT(yellow, 0);
    EXPECT_EQ(Render([] {
                  SelectTextColor(16);
                  DrawTextAt(10, 10, "WWW");
              }),
              Render([] {
                  SelectTextColor(0);
                  DrawTextAt(10, 10, "WWW");
              }));
}

// DrawTextCentered must match DrawTextAt at x minus half the width, truncated: a width of 7
// centred on 160 starts at 157. Centring on 7 pushes the left edge of the wider candidates below
// zero.
TEST_F(TextDrawing, CentresOnXWithTheHalfWidthTruncated) {
    // Texts of an odd and of an even width, whichever the font gives.
    const char* candidates[] = {"i", "ii", "iii", "W", "WW", "Life:2", "スタート", "<> 終了 <>", "up1"};
    bool sawOdd = false;
    bool sawEven = false;
    for (const char* text : candidates) {
        const int width = TextWidth(text);
        ASSERT_GT(width, 0) << text;
        (width % 2 == 0 ? sawEven : sawOdd) = true;
        for (int x : {160, 7}) {
            const int left = x - width / 2;
            EXPECT_EQ(Render([&] { DrawTextCentered(x, 50, text); }), Render([&] { DrawTextAt(left, 50, text); }))
                << text << " width " << width << " centred on " << x;
        }
    }
    EXPECT_TRUE(sawOdd && sawEven) << "the candidates should cover both parities";
}

// Drawing nothing still runs the outlined form's colour selection, so textColor ends at 11 though
// the frame stays blank.
TEST_F(TextDrawing, EmptyTextDrawsNothingButTheOutlinedFormStillSelectsItsColour) {
    const Snapshot blank = TakeSnapshot();
    EXPECT_EQ(Render([] { DrawTextCentered(160, 50, ""); }), blank);
    EXPECT_EQ(Render([] { DrawOutlinedTextCentered(160, 50, 11, ""); }), blank);
    EXPECT_EQ(textColor, 11);
}

TEST_F(TextDrawing, OutlinedTextLeavesItsColourSelected) {
    DrawOutlinedText(3, 20, 1, "abc");
    EXPECT_EQ(textColor, 1);
    DrawOutlinedTextCentered(160, 80, 11, "abc");
    EXPECT_EQ(textColor, 11);
}

// On a grey ground the outline shows: the coloured copy must lie on top of all four black
// ones, and the black ring is exactly the shifted copies less the coloured one.
TEST_F(TextDrawing, OutlineIsFourBlackShiftedCopiesUnderTheColouredOne) {
    const int grey = Rgb565(96, 96, 96);
    const char* text = "ゲームクリア！";
    // Each frame is first filled grey, so both the black outline and the yellow text differ from
    // the ground.
    const auto lit = [&](auto draw) {
        return Render([&] {
            DrawRectangle(0, 0, Width, Height, static_cast<unsigned int>(grey), 1);
            draw();
        });
    };
    struct Form {
        const char* name;
        int x;
        void (*outlined)(int, int, int, const char*);
        void (*plain)(int, int, const char*);
    };
    const Form forms[] = {{"centred", 160, DrawOutlinedTextCentered, DrawTextCentered},
                          {"left-aligned", 40, DrawOutlinedText, DrawTextAt}};
    for (const Form& form : forms) {
        const Snapshot outlined = lit([&] { form.outlined(form.x, 80, 11, text); });
        // The plain draws use the selected colour, so 11 is set again before each; the shifted
        // copies are only compared against grey, so their colour does not matter.
        SelectTextColor(11);
        const Snapshot centre = lit([&] { form.plain(form.x, 80, text); });
        SelectTextColor(11);
        const Snapshot shifted = lit([&] {
            form.plain(form.x - 1, 80, text);
            form.plain(form.x, 79, text);
            form.plain(form.x + 1, 80, text);
            form.plain(form.x, 81, text);
        });
        // Each pixel falls in one class: covered by the centred text it must be yellow; otherwise
        // covered by any shifted copy it must be black; otherwise it stays grey.
        int black = 0;
        for (int i = 0; i < Width * Height; ++i) {
            if (centre[i] != grey) {
                EXPECT_EQ(outlined[i], Rgb565(255, 255, 0)) << form.name << " pixel " << i;
            } else if (shifted[i] != grey) {
                EXPECT_EQ(outlined[i], 0) << form.name << " pixel " << i;
                black += 1;
            } else {
                EXPECT_EQ(outlined[i], grey) << form.name << " pixel " << i;
            }
        }
        // At least one black pixel shows the ring was drawn at all.
        EXPECT_GT(black, 0) << form.name;
    }
}

TEST_F(TextDrawing, FormattedTextDrawsLikeItsResult) {
    SelectTextColor(TextWhite);
    EXPECT_EQ(Render([] { DrawTextF(257, 1, "Life:%d", 2); }), Render([] { DrawTextAt(257, 1, "Life:2"); }));
    EXPECT_EQ(Render([] { DrawTextF(1, 1, "fps:%.1f (a:%dms)", 50.0, 20); }),
              Render([] { DrawTextAt(1, 1, "fps:50.0 (a:20ms)"); }));
}

TEST_F(TextDrawing, FormattedTextLongerThanItsBufferIsCutOnACharacterBoundary) {
    // 1022 bytes and a double-byte character would need 1024 bytes with the zero.
    const std::string longText = std::string(1022, 'i') + "あ" + std::string(100, 'W');
    const std::string kept(1022, 'i');
    // Placed so that the end of what is kept, and whatever would follow it, is on screen.
    const int x = 100 - TextWidth(kept.c_str());
    EXPECT_EQ(Render([&] { DrawTextF(x, 5, "%s", longText.c_str()); }),
              Render([&] { DrawTextAt(x, 5, kept.c_str()); }));
    // An all-ASCII text has no character boundary to respect, so it is cut at the full 1023 bytes.
    const std::string ascii(3000, 'i');
    const std::string asciiKept(1023, 'i');
    const int asciiX = 100 - TextWidth(asciiKept.c_str());
    EXPECT_EQ(Render([&] { DrawTextF(asciiX, 5, "%s", ascii.c_str()); }),
              Render([&] { DrawTextAt(asciiX, 5, asciiKept.c_str()); }));
}

}  // namespace
