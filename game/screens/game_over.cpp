/*
 * Draws the game-over picture and status line. For the first 25 updates the action key is ignored;
 * after that, pressing it returns to the title.
 */
#include "game/screens/game_over.h"

#include "game/base/game_state.h"
#include "game/base/keys.h"
#include "game/base/pictures.h"
#include "game/base/text.h"
#include "game/screens/stage_draw.h"
#include "game/world/play_session.h"
#include "platform/kit.h"

namespace {

constexpr int GameOverInputDelay = 25;  // updates of game over that ignore the action key

}  // namespace

void UpdateGameOver() {
    stateFrames += 1;
    // The 26th update is the earliest that can leave. playStatus is reset so the next game does
    // not start in the dead state.
    if (stateFrames > GameOverInputDelay && keys[KeyAction].pressed) {
        ChangeState(StateTitle);
        playStatus = PlayPlaying;
    }
}

void DrawGameOver() {
    DrawGraphic(0, 0, cellGraphs[4][0], 0);
    SelectTextColor(TextWhite);
    DrawStatus();
}
