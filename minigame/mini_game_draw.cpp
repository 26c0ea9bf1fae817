/*
 * Draws the mini-game for its current phase, using the cell tables the constructor cut. The intro
 * and result screens show a background with the peg at a fixed spot. Play draws the ring around
 * the peg, the thrower, and a status area with the power text and bar, the score and one icon per
 * try left. Game state is only read here.
 */
#include <cstdio>

#include "game/base/text.h"
#include "game/world/sprites.h"
#include "minigame/mini_game.h"
#include "platform/kit.h"

namespace {

// Cell tables as the constructor cuts them.
constexpr int TableRing = 0;
constexpr int TablePeg = 1;
constexpr int TableThrower = 2;
constexpr int TableTryIcon = 3;
constexpr int TableBackground = 4;

constexpr int RingBackCell = 0;
constexpr int RingFrontCell = 1;
constexpr int BackgroundPlayCell = 0;
constexpr int BackgroundIntroCell = 1;

// Where the peg stands on the intro and result screens.
constexpr int ShowcasePegX = 128;
constexpr int ShowcasePegY = 160;

// Truncates toward zero, so -0.5 becomes 0, not -1.
int Trunc(double value) { return static_cast<int>(value); }

}  // namespace

void CMG_Vek_game::Draw() {
    switch (phase) {
    case MiniGameIntro:
        DrawGraphic(0, 0, tables[TableBackground].Get(BackgroundIntroCell), 1);
        DrawWorldGraph(ShowcasePegX, ShowcasePegY, tables[TablePeg].Get(0), 1);
        break;
    case MiniGamePlay: {
        DrawGraphic(0, 0, tables[TableBackground].Get(BackgroundPlayCell), 1);
        // Back strip, peg, front strip: the ring passes behind the peg and in front of it.
        DrawWorldGraph(Trunc(thrown.x), Trunc(thrown.y - 16), tables[TableRing].Get(RingBackCell), 1);
        DrawWorldGraph(Trunc(target.x), Trunc(target.y), tables[TablePeg].Get(0), 1);
        DrawWorldGraph(Trunc(thrown.x), Trunc(thrown.y), tables[TableRing].Get(RingFrontCell), 1);
        DrawWorldGraph(Trunc(player.x), Trunc(player.y), tables[TableThrower].Get(player.frame), 1);

        SelectTextColor(TextBlack);
        DrawTextF(0, 220, "POW:%d", pow);
        // For example, pow 55 gives a 176-pixel bar; at 100 it spans the full 320 and turns white.
        const int barWidth = pow * 320 / 100;
        const unsigned int barColour = pow < 100 ? MakeColor(255, 255, 0) : MakeColor(255, 255, 255);
        DrawRectangle(0, 230, barWidth, 239, barColour, 1);
        DrawTextF(0, 200, "Score :%d", total);
        // Icons are 17 pixels apart: with 3 tries they sit at x 1, 18 and 35. None are drawn when
        // tries is 0 or below.
        for (int i = 0; i < tries; ++i) {
            DrawWorldGraph(i * 17 + 1, 183, tables[TableTryIcon].Get(0), 1);
        }
        break;
    }
    case MiniGameResult: {
        DrawGraphic(0, 0, tables[TableBackground].Get(BackgroundPlayCell), 1);
        DrawWorldGraph(ShowcasePegX, ShowcasePegY, tables[TablePeg].Get(0), 1);
        DrawOutlinedTextCentered(160, 50, TextWhite, "トータルスコア");
        char text[32];
        // snprintf stops at 31 bytes plus the terminator, so an oversized text is cut short rather
        // than overrunning.
        std::snprintf(text, sizeof text, "%d 点", total);
        DrawOutlinedTextCentered(160, 70, TextWhite, text);
        break;
    }
    default:
        break;
    }
}
