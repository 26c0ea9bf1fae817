// Text drawing: the 32-colour text palette and every way the game puts a text on screen.
// Texts are zero-terminated Shift-JIS byte strings; positions are the top-left corner of
// the first character on the current drawing target.
#pragma once

#include <cstdarg>

struct CPaletteColor {
    unsigned char red;
    unsigned char green;
    unsigned char blue;
};

inline constexpr int PaletteSize = 32;

// The text colours the game uses by name.
inline constexpr int TextBlack = 0;
inline constexpr int TextWhite = 1;
inline constexpr int TextGrey = 2;
inline constexpr int TextYellow = 11;

extern const CPaletteColor palette[PaletteSize];
// Index into palette used by every drawing call below; callers keep it within 0..31.
extern int textColor;

// The length of the longest start of text that holds at most limit bytes and does not
// end in the middle of a Shift-JIS double-byte character.
int ShiftJisPrefixLength(const char* text, int limit);

void SelectTextColor(int index);
void DrawPaletteString(int x, int y, const char* text);
void DrawTextAt(int x, int y, const char* text);
// Centred on x (the measured width halved, truncated); y stays the top of the text.
void DrawTextCentered(int x, int y, const char* text);
// printf-style; a result longer than its 1023-byte buffer is cut there, never overrun.
void DrawTextF(int x, int y, const char* format, ...) __attribute__((format(printf, 3, 4)));
// The text that DrawTextF draws: at most 1023 bytes, and a double-byte character that
// the cut would halve is dropped whole.
inline constexpr int FormattedTextBytes = 1024;
void FormatText(char (&buffer)[FormattedTextBytes], const char* format, va_list arguments)
    __attribute__((format(printf, 2, 0)));
// One-pixel black outline drawn left, up, right, down, then the text in color on top.
// color stays selected afterwards.
void DrawOutlinedTextCentered(int x, int y, int color, const char* text);
void DrawOutlinedText(int x, int y, int color, const char* text);
