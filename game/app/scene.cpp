/*
 * Runs one frame of the game-state machine by switching on gameState, adding a D-key return to the
 * title for stage play, and spending the fade counter one frame per draw.
 */
#include "game/app/scene.h"

#include "game/base/game_state.h"
#include "game/base/keys.h"
#include "game/base/message_log.h"
#include "game/base/sound.h"
#include "game/base/text.h"
#include "game/screens/ending.h"
#include "game/screens/gallery.h"
#include "game/screens/game_over.h"
#include "game/screens/mini_game_screen.h"
#include "game/screens/stage_draw.h"
#include "game/screens/stage_play.h"
#include "game/screens/title.h"
#include "platform/kit.h"

namespace {

void UpdateStagePlay() {
    UpdateStage();
    // Checked after UpdateStage, so the stage frame still runs before the switch to the title and
    // the music stops.
    if (keys[KeyD].pressed) {
        ChangeState(StateTitle);
        StopAllMusic();
    }
}

void DrawFade() {
    if (fadeFrames <= 0) return;
    // The cover thins as frames run out: with fadeFrames at half of FadeLength, alpha is 127;
    // counts above FadeLength are capped at 255.
    const int alpha = fadeFrames * 255 / FadeLength;
    if (alpha > 0) {
        SetBlendMode(BlendAlpha, alpha < 255 ? alpha : 255);
        DrawRectangle(0, 0, 320, 240, MakeColor(0, 0, 0), 1);
    }
    fadeFrames -= 1;
}

}  // namespace

void UpdateScene() {
    switch (gameState) {
    case StateTitle:
        // A false title result ends the update here, so the fps toggle and the message log are
        // skipped this frame.
        if (!UpdateTitle()) return;
        break;
    case StateStagePlay:
        UpdateStagePlay();
        break;
    case StateMiniGame:
        UpdateMiniGame();
        break;
    case StateGameOver:
        UpdateGameOver();
        break;
    case StateEnding:
        UpdateEnding();
        break;
    case StateGallery:
        UpdateGallery();
        break;
    default:
        break;
    }
    if (keys[Key8].pressed) showFps = showFps == 0 ? 1 : 0;
    UpdateMessages();
}

void DrawScene() {
    SelectTextColor(TextWhite);
    switch (gameState) {
    case StateTitle:
        DrawTitle();
        break;
    case StateStagePlay:
        DrawStage();
        break;
    case StateMiniGame:
        DrawMiniGame();
        break;
    case StateGameOver:
        DrawGameOver();
        break;
    case StateEnding:
        DrawEndingScreen();
        break;
    case StateGallery:
        DrawGallery();
        break;
    default:
        break;
    }
    DrawMessages();
    DrawFpsLine();
    DrawFade();
    // Reset last so the next frame's drawing starts unblended.
    SetBlendMode(BlendNone, 0);
}
