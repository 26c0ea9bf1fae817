/*
 * Shows the credits, a null-terminated list of lines, scrolling up beneath the cleared-game
 * heading. UpdateEnding moves creditsScroll toward more negative values and clamps it once the
 * last line has risen far enough. After that, the action key or X stops the music and enters the
 * mini-game with lives + 1 tries. DrawCredits puts line i at y = 12i + creditsScroll + 240, so a
 * scroll of 0 places the first line just below the 240-pixel screen.
 */
#include "game/screens/ending.h"

#include "game/base/game_state.h"
#include "game/base/keys.h"
#include "game/base/pictures.h"
#include "game/base/sound.h"
#include "game/base/text.h"
#include "game/screens/mini_game_screen.h"
#include "game/screens/stage_draw.h"
#include "game/world/play_session.h"
#include "platform/kit.h"

// Set to 0 on entering the ending; it only decreases after that.
std::int32_t creditsScroll = 0;

// The credited names are this port's own: its team, its generators and the libraries it
// stands on. Cast lines pad the character's name to nine full-width cells.
const char* const creditLines[] = {
    "ムルクノ",
    "",
    "",
    "[キャスト]",
    "",
    " カボチャ少女　　　ドット絵ジェネレータ",
    " スケルトン　　　　ドット絵ジェネレータ",
    " デンデンムシ　　　ドット絵ジェネレータ",
    " エビ　　　　　　　ドット絵ジェネレータ",
    " 猫　　　　　　　　ドット絵ジェネレータ",
    " 緑色の箱　　　　　ドット絵ジェネレータ",
    " SF　　　　　　　　ドット絵ジェネレータ",
    " オレンジジュース　ドット絵ジェネレータ",
    " ヴィカ　　　　　　ドット絵ジェネレータ",
    " みたらしだんご　　ドット絵ジェネレータ",
    "",
    "",
    "[サウンド提供]",
    "",
    " チップチューン合成器",
    " LAME / libmpg123 / libvorbis",
    "",
    "",
    "[画像]",
    "",
    " テキストで描いたドット絵",
    " libpng / libjpeg-turbo / FreeType",
    "",
    "",
    "[アニマルトレイナー]",
    "",
    " 乱数生成器 SFMT-19937",
    "",
    "",
    "[メモ帳（作者が使用した）]",
    "",
    " テキストエディタ",
    "",
    "",
    "[総ドーナツ監督]",
    "",
    " 開発チーム",
    "",
    "",
    "[スペシャルサンクス]",
    "",
    " SDL2",
    " IPAフォント",
    " GoogleTest",
    "",
    "",
    "[ハイパーメディアクリエイター補佐]",
    "",
    " CMake",
    "",
    "",
    "[自称合衆国国防長官]",
    "",
    " Debian",
    "",
    "",
    "[Thanks for]",
    "",
    " your playing",
    "",
    "",
    "[制作]",
    "",
    " ムルクノ移植チーム",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "The End",
    "",
    nullptr,
};

namespace {

// Counts lines up to the null pointer; UpdateEnding recounts on every update.
std::int32_t CountCreditLines() {
    std::int32_t n = 0;
    while (creditLines[n] != nullptr) ++n;
    return n;
}

}  // namespace

void UpdateEnding() {
    const std::int32_t n = CountCreditLines();
    stateFrames += 1;
    // While the action key is down, the credits rise 5 pixels per update; otherwise they rise 1
    // pixel every third update.
    if (keys[KeyAction].down != 0) {
        creditsScroll -= 5;
    } else if (stateFrames % 3 == 0) {
        creditsScroll -= 1;
    }
    // At the limit, the last line (index n - 1) sits at y = 12(n - 1) - 12n - 12 + 240 = 216. For
    // example, n = 90 gives a limit of -1092.
    const std::int32_t limit = -12 * n - 12;
    if (creditsScroll > limit) return;
    // The fast scroll can overshoot the limit, so the value is clamped back to it.
    creditsScroll = limit;
    if (keys[KeyAction].pressed != 0 || keys[KeyX].pressed != 0) {
        StopAllMusic();
        EnterMiniGame(lives + 1);
    }
}

void DrawCredits() {
    for (std::int32_t i = 0; creditLines[i] != nullptr; ++i) {
        const std::int32_t y = 12 * i + creditsScroll + 240;
        // Lines above y = -15 are skipped. Since y grows with i, the first line below 243 ends the
        // loop.
        if (y < -15) continue;
        if (y > 243) break;
        DrawOutlinedText(3, y, TextWhite, creditLines[i]);
    }
}

void DrawEndingScreen() {
    DrawOutlinedTextCentered(160, 80, TextYellow, "ゲームクリア！");
    // The character alternates cells 5 and 6 every 9 frames and is stretched to 64 by 64 pixels.
    const int playerCell = 5 + (stateFrames / 9) % 2;
    DrawGraphicStretched(128, 110, 192, 174, cellGraphs[0][playerCell], 1);
    SelectTextColor(TextWhite);
    DrawCredits();
    DrawStatus();
}
