/*
 * Tracks which trophies are earned, awards each one once, and runs the exhibition room.
 * AwardTrophy raises a flag in trophies and logs a yellow line. UpdateGallery moves galleryCursor
 * and animates the character cell that marks the selection. DrawGallery reads both to draw the row
 * of trophy pictures and the chosen trophy's texts; the name and description stay hidden until
 * that trophy is earned.
 */
#include "game/trophies.h"

#include <cstdio>
#include <cstring>

#include "game/keys.h"
#include "game/message_log.h"
#include "game/objects.h"
#include "game/scene.h"
#include "game/startup.h"
#include "game/text.h"
#include "platform/kit.h"

std::int32_t trophies[kTrophyCount] = {};
std::int32_t galleryCursor = 0;

// Entry i belongs to trophy i, in the same order as trophies and the trophy cells.
const CTrophyText trophyTexts[kTrophyCount] = {
    {"エビ", "赤いエビ。$まるで高級なイナゴのように美味しい。", "条件：ステージ1のアイテムを取ってゴールする。"},
    {"オレンジの猫", "すごい猫。$主に時空跳躍と水面の乱れのことを考えている。",
     "条件：ステージ2のアイテムを取ってゴールする。"},
    {"箱", "ラリッったように四角くて、棒がついている。$ジョウダンのように緑色に見える。$オツなアイテムだ。",
     "条件：ステージ3のアイテムを取ってゴールする。"},
    {"SF", "ハードSFといわれている本。ハードSFではない。", "条件：ステージ4のアイテムを取ってゴールする。"},
    {"オレンジジュース", "オレンジ色のジュース。", "条件：ステージ5のアイテムを取ってゴールする。"},
    {"ヴィカ", "盗賊団の頭。$この人形の尻尾は業界で十指に入る造形といわれている。",
     "条件：5つのステージのアイテムをコンプリートする。"},
    {"黄金だんご", "みたらしだんご。$あなたは非常に優秀なので$黄金に輝くこの食品を贈る。",
     "条件：ノーミスでクリアする。"},
};

namespace {

const char kHidden[] = "？？？？";
constexpr int kTrophyTable = 6;
// This cell of the trophy table is drawn in place of any trophy not yet earned.
constexpr int kUnearnedCell = 8;
// Description pieces past this count are not drawn.
constexpr int kDescriptionLines = 5;

}  // namespace

void AwardTrophy(std::int32_t trophy) {
    // An earned trophy returns before the message, so awarding it again adds no log line.
    if (trophies[trophy] != 0) return;
    char line[256];
    std::snprintf(line, sizeof line, "トロフィー「%s」をゲット！", trophyTexts[trophy].name);
    AddMessage(TextYellow, line);
    trophies[trophy] = 1;
}

void UpdateGallery() {
    stateFrames += 1;
    std::int32_t direction = 0;
    // Left adds 1 and Right subtracts 1 because the row is drawn right to left. Past either end
    // the cursor wraps: Left on trophy 6 goes to 0.
    if (keys[kKeyLeft].pressed != 0) direction = 1;
    if (keys[kKeyRight].pressed != 0) direction = -1;
    galleryCursor += direction;
    if (galleryCursor < 0) galleryCursor = kTrophyCount - 1;
    if (galleryCursor > kTrophyCount - 1) galleryCursor = 0;
    // Leaving returns early, so the walk animation skips that frame.
    if (keys[kKeyC].pressed != 0) {
        ChangeState(StateTitle);
        return;
    }
    player.animCount += 1;
    // The walk cycle advances one step every 9 frames; for example, animCount 27 gives step 3.
    player.frame = playerWalkFrames[(player.animCount / 9) % 4];
}

void DrawGallery() {
    const CTrophyText& texts = trophyTexts[galleryCursor];
    const bool earned = trophies[galleryCursor] != 0;
    const char* name = earned ? texts.name : kHidden;
    const char* description = earned ? texts.description : kHidden;

    DrawOutlinedTextCentered(160, 10, TextWhite, "展示室");
    for (int i = 0; i < kTrophyCount; ++i) {
        // Trophy 0 sits at x 280 and trophy 6 at x 28. The character stands 20 pixels below the
        // selected one.
        const int x = 280 - 42 * i;
        DrawGraphic(x, 32, cellGraphs[kTrophyTable][trophies[i] != 0 ? i : kUnearnedCell], 1);
        if (i == galleryCursor) DrawGraphic(x, 52, cellGraphs[0][player.frame], 1);
    }
    DrawTextAt(32, 90, name);
    // The condition is shown even for an unearned trophy.
    DrawTextAt(32, 122, texts.condition);

    char work[2048];
    // strtok writes into the string it splits, so the constant description is copied into a buffer
    // first.
    std::snprintf(work, sizeof work, "%s", description);
    char* piece = std::strtok(work, "$");
    for (int k = 0; piece != nullptr && k < kDescriptionLines; ++k) {
        DrawTextAt(32, 154 + 16 * k, piece);
        piece = std::strtok(nullptr, "$");
    }

    SelectTextColor(TextGrey);
    DrawTextAt(1, 217, "Press C to return.");
    SelectTextColor(TextWhite);
    DrawHighScore();
}
