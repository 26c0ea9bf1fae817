/*
 * Runs the trophy room: a row of seven trophy pictures with the player walking under the selected
 * one, plus that trophy's name, condition and up to five description lines. UpdateGallery moves a
 * wrapping cursor and animates the player. DrawGallery shows a placeholder instead of the name and
 * description of any trophy not yet earned.
 */
#include "game/screens/gallery.h"

#include <cstdio>
#include <cstring>

#include "game/base/game_state.h"
#include "game/base/keys.h"
#include "game/base/pictures.h"
#include "game/base/text.h"
#include "game/base/trophies.h"
#include "game/screens/stage_draw.h"
#include "game/world/objects.h"
#include "platform/kit.h"

std::int32_t galleryCursor = 0;

namespace {

// Replaces only the name and description; the condition is always shown.
const char Hidden[] = "？？？？";
constexpr int TrophyTable = 6;
constexpr int UnearnedCell = 8;
constexpr int DescriptionLines = 5;

}  // namespace

void UpdateGallery() {
    stateFrames += 1;
    std::int32_t direction = 0;
    // Trophies are drawn right to left (x = 280 - 42i), so left moves to a higher index. If both
    // keys are pressed, right wins, and the cursor wraps within 0..6.
    if (keys[KeyLeft].pressed != 0) direction = 1;
    if (keys[KeyRight].pressed != 0) direction = -1;
    galleryCursor += direction;
    if (galleryCursor < 0) galleryCursor = TrophyCount - 1;
    if (galleryCursor > TrophyCount - 1) galleryCursor = 0;
    // C leaves before the player animation advances.
    if (keys[KeyC].pressed != 0) {
        ChangeState(StateTitle);
        return;
    }
    player.animCount += 1;
    player.frame = PlayerWalkFrames[(player.animCount / 9) % 4];
}

void DrawGallery() {
    const CTrophyText& texts = trophyTexts[galleryCursor];
    const bool earned = trophies[galleryCursor] != 0;
    const char* name = earned ? texts.name : Hidden;
    const char* description = earned ? texts.description : Hidden;

    DrawOutlinedTextCentered(160, 10, TextWhite, "展示室");
    for (int i = 0; i < TrophyCount; ++i) {
        const int x = 280 - 42 * i;
        // An unearned trophy shows cell 8 of the trophy table instead of its own picture.
        DrawGraphic(x, 32, cellGraphs[TrophyTable][trophies[i] != 0 ? i : UnearnedCell], 1);
        if (i == galleryCursor) DrawGraphic(x, 52, cellGraphs[0][player.frame], 1);
    }
    DrawTextAt(32, 90, name);
    DrawTextAt(32, 122, texts.condition);

    // strtok writes zeros into the text it splits, so the description is first copied into a
    // writable buffer. Lines split at "$" are drawn 16 pixels apart from y = 154, and any after
    // the fifth are dropped.
    char work[2048];
    std::snprintf(work, sizeof work, "%s", description);
    char* piece = std::strtok(work, "$");
    for (int k = 0; piece != nullptr && k < DescriptionLines; ++k) {
        DrawTextAt(32, 154 + 16 * k, piece);
        piece = std::strtok(nullptr, "$");
    }

    SelectTextColor(TextGrey);
    DrawTextAt(1, 217, "Press C to return.");
    SelectTextColor(TextWhite);
    DrawHighScore();
}
