/*
 * Stores an earned flag for each of the seven trophies, alongside their fixed name, description
 * and condition texts. AwardTrophy sets a flag the first time only and announces it in yellow in
 * the message log.
 */
#include "game/base/trophies.h"

#include <cstdio>

#include "game/base/message_log.h"
#include "game/base/text.h"

std::int32_t trophies[TrophyCount] = {};

const CTrophyText trophyTexts[TrophyCount] = {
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

// An earned trophy returns at once, so the log line appears only on the first award. The trophy
// index is used unchecked in both arrays, and snprintf cuts the line at 255 bytes.
void AwardTrophy(std::int32_t trophy) {
    if (trophies[trophy] != 0) return;
    char line[256];
    std::snprintf(line, sizeof line, "トロフィー「%s」をゲット！", trophyTexts[trophy].name);
    AddMessage(TextYellow, line);
    trophies[trophy] = 1;
}
