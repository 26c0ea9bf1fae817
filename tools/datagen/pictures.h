#pragma once

#include <array>
#include <string>

#include "art_book.h"
#include "image.h"

namespace datagen {

// How the game cuts a picture into cells: cell i is at
// ((i mod columns) * width + x, (i div columns) * height + y).
struct CutRecord {
    int count;
    int x;
    int y;
    int columns;
    int width;
    int height;
    int table;
};

// The picture sheet's nine records, in the game's order.
inline constexpr std::array<CutRecord, 9> SheetCuts = {{
    {8, 0, 0, 12, 16, 16, 0},       // the pumpkin girl
    {40, 0, 392, 40, 16, 16, 1},    // map tiles, stages 1 to 4
    {40, 0, 408, 40, 16, 16, 2},    // floors, stages 1 to 4
    {24, 0, 32, 24, 16, 16, 3},     // monsters
    {1, 320, 160, 1, 320, 240, 4},  // the game-over picture
    {12, 0, 48, 12, 16, 16, 5},     // prizes
    {12, 0, 192, 12, 16, 16, 6},    // trophies
    {40, 0, 424, 40, 16, 16, 7},    // map tiles, stage 5
    {40, 0, 440, 40, 16, 16, 8},    // floors, stage 5
}};

// The mini-game picture's five records, in the mini-game's order.
inline constexpr std::array<CutRecord, 5> MiniGameCuts = {{
    {2, 0, 0, 1, 128, 16, 0},     // the ring: back strip, front strip
    {1, 0, 64, 1, 64, 64, 1},     // the peg
    {4, 0, 160, 8, 16, 16, 2},    // the thrower
    {1, 0, 176, 1, 16, 16, 3},    // a try left
    {2, 0, 240, 1, 320, 240, 4},  // backgrounds: play, intro
}};

inline constexpr int SheetWidth = 640;
inline constexpr int SheetHeight = 456;

// Rectangle of cell i of a record.
struct CellRect {
    int x, y, width, height;
};
CellRect cellRect(const CutRecord& cut, int i);

Image buildSheet(const ArtLibrary& art);
Image buildGameOver(const ArtLibrary& art);
Image buildTitle(const ArtLibrary& art);
Image buildMiniGamePicture(const ArtLibrary& art);

// Capital-letter lettering from the art's 5x7 glyphs, with a one-step outline.
void drawLettering(Image& target, const ArtLibrary& art, const std::string& text, int x, int y, int scale, Rgb fill,
                   Rgb outline);
int letteringWidth(const std::string& text, int scale);

}  // namespace datagen
