#include <cstdio>

#include "game/world/sprites.h"
#include "game/base/text.h"
#include "minigame/mini_game.h"
#include "platform/kit.h"

namespace {

// Cell tables as the constructor cuts them.
constexpr int kTableRing = 0;
constexpr int kTablePeg = 1;
constexpr int kTableThrower = 2;
constexpr int kTableTryIcon = 3;
constexpr int kTableBackground = 4;

constexpr int kRingBackCell = 0;
constexpr int kRingFrontCell = 1;
constexpr int kBackgroundPlayCell = 0;
constexpr int kBackgroundIntroCell = 1;

// Where the peg stands on the intro and result screens.
constexpr int kShowcasePegX = 128;
constexpr int kShowcasePegY = 160;

int Trunc(double value) { return static_cast<int>(value); }

}  // namespace

void CMG_Vek_game::Draw() {
    switch (phase) {
    case kMiniGameIntro:
        DrawGraphic(0, 0, tables[kTableBackground].Get(kBackgroundIntroCell), 1);
        DrawWorldGraph(kShowcasePegX, kShowcasePegY, tables[kTablePeg].Get(0), 1);
        break;
    case kMiniGamePlay: {
        DrawGraphic(0, 0, tables[kTableBackground].Get(kBackgroundPlayCell), 1);
        // Back strip, peg, front strip: the ring passes behind the peg and in front of it.
        DrawWorldGraph(Trunc(thrown.x), Trunc(thrown.y - 16), tables[kTableRing].Get(kRingBackCell), 1);
        DrawWorldGraph(Trunc(target.x), Trunc(target.y), tables[kTablePeg].Get(0), 1);
        DrawWorldGraph(Trunc(thrown.x), Trunc(thrown.y), tables[kTableRing].Get(kRingFrontCell), 1);
        DrawWorldGraph(Trunc(player.x), Trunc(player.y), tables[kTableThrower].Get(player.frame), 1);

        SelectTextColor(TextBlack);
        DrawTextF(0, 220, "POW:%d", pow);
        const int barWidth = pow * 320 / 100;
        const unsigned int barColour = pow < 100 ? MakeColor(255, 255, 0) : MakeColor(255, 255, 255);
        DrawRectangle(0, 230, barWidth, 239, barColour, 1);
        DrawTextF(0, 200, "Score :%d", total);
        for (int i = 0; i < tries; ++i) {
            DrawWorldGraph(i * 17 + 1, 183, tables[kTableTryIcon].Get(0), 1);
        }
        break;
    }
    case kMiniGameResult: {
        DrawGraphic(0, 0, tables[kTableBackground].Get(kBackgroundPlayCell), 1);
        DrawWorldGraph(kShowcasePegX, kShowcasePegY, tables[kTablePeg].Get(0), 1);
        DrawOutlinedTextCentered(160, 50, TextWhite, "トータルスコア");
        char text[32];
        std::snprintf(text, sizeof text, "%d 点", total);
        DrawOutlinedTextCentered(160, 70, TextWhite, text);
        break;
    }
    default:
        break;
    }
}
