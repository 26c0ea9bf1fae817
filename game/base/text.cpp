/*
 * Keeps a 32-entry RGB text palette and the index of the current colour. Every text draw goes
 * through DrawPaletteString, which turns palette[textColor] into a kit colour. Centred, formatted
 * and outlined drawing are all built on DrawTextAt, so each one uses whatever colour is selected
 * when it runs, and the outlined forms leave their own colour selected afterwards. FormatText cuts
 * printf output at a Shift-JIS character boundary, so the drawn text never ends in half a
 * double-byte character.
 */
#include "game/base/text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/kit.h"
#include "platform/shift_jis.h"

// Indexed 0..31 by textColor; each source row holds four entries, as its trailing index comment
// shows.
const CPaletteColor palette[PaletteSize] = {
    {0, 0, 0},       {255, 255, 255}, {128, 128, 128}, {255, 128, 0},   //  0 -  3
    {192, 0, 0},     {0, 128, 64},    {0, 0, 255},     {128, 64, 0},    //  4 -  7
    {96, 96, 96},    {192, 192, 192}, {255, 0, 255},   {255, 255, 0},   //  8 - 11
    {255, 64, 64},   {0, 255, 0},     {0, 255, 255},   {192, 128, 64},  // 12 - 15
    {0, 0, 0},       {175, 255, 255}, {160, 160, 160}, {220, 100, 0},   // 16 - 19
    {240, 0, 0},     {0, 112, 0},     {64, 128, 255},  {200, 100, 0},   // 20 - 23
    {120, 100, 100}, {232, 208, 192}, {165, 0, 255},   {200, 200, 0},   // 24 - 27
    {180, 70, 50},   {0, 220, 100},   {100, 170, 200}, {200, 170, 70},  // 28 - 31
};

// Shared by every draw call, which reads it at draw time; outlined draws leave it at the colour
// they were given.
int textColor = TextWhite;

// Walks the text one character at a time, counting a lead byte plus the byte after it as two, and
// stops before any step that would pass limit. For example, "a" followed by a double-byte pair
// gives 3 with limit 3, but only 1 with limit 2, because 1 + 2 exceeds 2.
int ShiftJisPrefixLength(const char* text, int limit) {
    int length = 0;
    while (length < limit && text[length] != '\0') {
        // A lead byte right before the terminator counts as one byte, so a lone lead byte at the
        // very end is kept.
        const bool pair = IsShiftJisLeadByte(static_cast<unsigned char>(text[length])) && text[length + 1] != '\0';
        const int step = pair ? 2 : 1;
        if (length + step > limit) break;
        length += step;
    }
    return length;
}

void SelectTextColor(int index) { textColor = index; }

void DrawPaletteString(int x, int y, const char* text) {
    const CPaletteColor& colour = palette[textColor];
    DrawTextString(x, y, text, MakeColor(colour.red, colour.green, colour.blue), 0);
}

void DrawTextAt(int x, int y, const char* text) { DrawPaletteString(x, y, text); }

// Empty text is neither measured nor drawn. A text 31 pixels wide centred on x = 160 starts at
// 145, because 31 / 2 truncates to 15.
void DrawTextCentered(int x, int y, const char* text) {
    const int length = static_cast<int>(std::strlen(text));
    if (length == 0) return;
    const int width = GetTextWidth(text, length, 0);
    DrawTextAt(x - width / 2, y, text);
}

void FormatText(char (&buffer)[FormattedTextBytes], const char* format, va_list arguments) {
    // One byte more than is kept: where the cut falls after a lead byte, the byte that
    // follows it must be the text's own, not the terminating zero, to tell a halved
    // character from a lone lead byte at the text's end.
    char formatted[FormattedTextBytes + 1];
    // vsnprintf writes up to 1024 text bytes into the 1025-byte array. The prefix is then cut to
    // 1023 bytes so that buffer keeps room for the zero. If byte 1022 is a lead byte, the pair
    // would end at 1024, which is over the limit, so kept is 1022.
    std::vsnprintf(formatted, sizeof formatted, format, arguments);
    const int kept = ShiftJisPrefixLength(formatted, FormattedTextBytes - 1);
    std::memcpy(buffer, formatted, static_cast<std::size_t>(kept));
    buffer[kept] = '\0';
}

void DrawTextF(int x, int y, const char* format, ...) {
    char buffer[FormattedTextBytes];
    va_list arguments;
    va_start(arguments, format);
    // FormatText consumes the argument list, so va_end must come after it and before the list is
    // dropped.
    FormatText(buffer, format, arguments);
    va_end(arguments);
    DrawTextAt(x, y, buffer);
}

void DrawOutlinedTextCentered(int x, int y, int color, const char* text) {
    // All four black passes are drawn before the coloured one, so the text at (x, y) sits on top
    // of its one-pixel outline.
    SelectTextColor(TextBlack);
    DrawTextCentered(x - 1, y, text);
    DrawTextCentered(x, y - 1, text);
    DrawTextCentered(x + 1, y, text);
    DrawTextCentered(x, y + 1, text);
    SelectTextColor(color);
    DrawTextCentered(x, y, text);
}

void DrawOutlinedText(int x, int y, int color, const char* text) {
    SelectTextColor(TextBlack);
    DrawTextAt(x - 1, y, text);
    DrawTextAt(x, y - 1, text);
    DrawTextAt(x + 1, y, text);
    DrawTextAt(x, y + 1, text);
    SelectTextColor(color);
    DrawTextAt(x, y, text);
}
