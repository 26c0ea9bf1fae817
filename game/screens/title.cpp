/*
 * Runs and draws the title menu. UpdateTitle moves a cursor over the menu items and acts on the
 * action key: it starts a fresh game, opens the exhibition room, or sets quitRequested and returns
 * false. DrawTitle reads the same cursor to pick which line is marked and coloured.
 */
#include "game/screens/title.h"

#include <cstdio>

#include "game/base/game_state.h"
#include "game/base/keys.h"
#include "game/base/message_log.h"
#include "game/base/pictures.h"
#include "game/base/score_file.h"
#include "game/base/sound.h"
#include "game/base/text.h"
#include "game/screens/gallery.h"
#include "game/screens/mini_game_screen.h"
#include "game/screens/stage_draw.h"
#include "game/screens/stage_play.h"
#include "game/world/play_session.h"
#include "game/world/stage_map.h"
#include "platform/kit.h"
#include "random/sfmt.h"

int menuCursor = 0;
const char* const menuItems[MenuItemCount] = {"スタート", "展示室", "終了"};

namespace {

constexpr int MenuStart = 0;
constexpr int MenuGallery = 1;
constexpr int MenuQuit = 2;
constexpr int TitleMenuTriesOfMiniGame = 3;

// Resets the session to stage 1 with 2 lives and no miss, and only then calls StartStage, so the
// stage is built for these values.
void StartNewGame() {
    lives = 2;
    stage = 1;
    missed = 0;
    LogMessage("ようこそ、ここへ！");
    StartStage();
    ChangeState(StateStagePlay);
    playStatus = PlayPlaying;
    // Building the stage drew from the generator; play starts the stage's sequence afresh.
    RandSeed(StageSeed(stage));
    PlaySoundEffect(EffectNewGame);
    PlayMusic(MusicStage);
}

void StartMiniGameFromTitle() { EnterMiniGame(TitleMenuTriesOfMiniGame); }

}  // namespace

bool UpdateTitle() {
    // Up wins when both keys arrive in one frame. The cursor stops at either end rather than
    // wrapping.
    if (keys[KeyUp].pressed) {
        menuCursor -= 1;
    } else if (keys[KeyDown].pressed) {
        menuCursor += 1;
    }
    if (menuCursor < 0) menuCursor = 0;
    if (menuCursor > MenuItemCount - 1) menuCursor = MenuItemCount - 1;

    if (keys[KeyAction].pressed) {
        switch (menuCursor) {
        case MenuStart:
            StartNewGame();
            break;
        case MenuGallery:
            ChangeState(StateGallery);
            galleryCursor = 0;
            break;
        case MenuQuit:
            quitRequested = 1;
            return false;
        }
    } else if (keys[KeyS].pressed && menuCursor == MenuQuit) {
        StartMiniGameFromTitle();
    }
    return true;
}

void DrawTitle() {
    DrawGraphic(0, 0, titleGraph, 0);
    SelectTextColor(TextGrey);
    DrawTextAt(290, 1, "up1");
    for (int i = 0; i < MenuItemCount; ++i) {
        const bool selected = i == menuCursor;
        char line[256];
        // An unselected line is padded with spaces to the marked line's width, so every centred
        // line keeps the same middle.
        std::snprintf(line, sizeof line, selected ? "<> %s <>" : "   %s   ", menuItems[i]);
        SelectTextColor(selected ? TextYellow : TextWhite);
        // For example, items 0 to 2 land at y 180, 192 and 204.
        DrawTextCentered(160, 180 + 12 * i, line);
    }
    SelectTextColor(TextWhite);
    DrawHighScore();
}
