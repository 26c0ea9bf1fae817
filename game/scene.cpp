/*
 * Runs the game-state machine. UpdateScene dispatches on gameState, then toggles the FPS line and
 * advances the message log. DrawScene dispatches the same way, then draws messages, the FPS line
 * and the black fade on top, and turns blending off. ChangeState zeroes stateFrames whenever the
 * state changes. EnterMiniGame creates the mini-game object, and UpdateMiniGame deletes it once
 * its Update returns non-zero.
 */
#include "game/scene.h"

#include <cstdio>
#include <new>

#include "game/ending.h"
#include "game/keys.h"
#include "game/message_log.h"
#include "game/score_file.h"
#include "game/sound.h"
#include "game/stage_draw.h"
#include "game/stage_map.h"
#include "game/stage_play.h"
#include "game/startup.h"
#include "game/text.h"
#include "game/trophies.h"
#include "minigame/mini_game.h"
#include "platform/kit.h"
#include "random/sfmt.h"

int gameState = StateTitle;
int stateFrames = 0;
// Counts down by one on each DrawScene call, not on each update.
int fadeFrames = 0;
int showFps = 0;
int menuCursor = 0;
const char* const menuItems[MenuItemCount] = {"スタート", "展示室", "終了"};
CMG_Vek_game* miniGame = nullptr;

void ChangeState(int state) {
    stateFrames = 0;
    gameState = state;
}

// With nothrow new, a failed allocation leaves miniGame and gameState unchanged. The tries are set
// before the state switches.
bool EnterMiniGame(int tries) {
    CMG_Vek_game* game = new (std::nothrow) CMG_Vek_game();
    if (game == nullptr) return false;
    miniGame = game;
    miniGame->SetTries(tries);
    ChangeState(StateMiniGame);
    return true;
}

namespace {

constexpr int MenuStart = 0;
constexpr int MenuGallery = 1;
constexpr int MenuQuit = 2;
constexpr int TitleMenuTriesOfMiniGame = 3;
constexpr int GameOverInputDelay = 25;  // updates of game over that ignore the action key

// Resets the session to 2 lives, stage 1 and no miss. The state changes before playStatus is set,
// so the new stage starts out playing.
void StartNewGame() {
    lives = 2;
    stage = 1;
    missed = 0;
    LogMessage("ようこそ、ここへ！");
    StartStage();
    ChangeState(StateStagePlay);
    playStatus = playPlaying;
    // Building the stage drew from the generator; play starts the stage's sequence afresh.
    RandSeed(StageSeed(stage));
    PlaySoundEffect(EffectNewGame);
    PlayMusic(MusicStage);
}

void StartMiniGameFromTitle() {
    // The result is ignored: if allocation fails, the title menu simply stays up.
    EnterMiniGame(TitleMenuTriesOfMiniGame);
}

// Returns false when the player chose to quit: that frame ends without the common tail.
bool UpdateTitle() {
    // Up is checked before down, so pressing both moves the cursor up. The cursor is clamped, not
    // wrapped, at both ends.
    if (keys[kKeyUp].pressed) {
        menuCursor -= 1;
    } else if (keys[kKeyDown].pressed) {
        menuCursor += 1;
    }
    if (menuCursor < 0) menuCursor = 0;
    if (menuCursor > MenuItemCount - 1) menuCursor = MenuItemCount - 1;

    // The action key is checked before S. Pressing S on the quit row opens the ring toss with 3
    // tries.
    if (keys[kKeyAction].pressed) {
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
    } else if (keys[kKeyS].pressed && menuCursor == MenuQuit) {
        StartMiniGameFromTitle();
    }
    return true;
}

// The stage updates first; pressing D then drops to the title and stops the music.
void UpdateStagePlay() {
    UpdateStage();
    if (keys[kKeyD].pressed) {
        ChangeState(StateTitle);
        StopAllMusic();
    }
}

void UpdateMiniGame() {
    if (miniGame == nullptr) return;
    // A non-zero Update means the game has finished. The pointer is nulled in the same step as the
    // delete, so DrawScene never calls Draw on a freed object.
    if (miniGame->Update() != 0) {
        delete miniGame;
        miniGame = nullptr;
        ChangeState(StateTitle);
    }
}

void UpdateGameOver() {
    stateFrames += 1;
    // The first 25 updates ignore the action key, so the 26th is the first that can leave.
    // playStatus is reset so the next game does not start dead.
    if (stateFrames > GameOverInputDelay && keys[kKeyAction].pressed) {
        ChangeState(StateTitle);
        playStatus = playPlaying;
    }
}

void DrawGameOver() {
    DrawGraphic(0, 0, cellGraphs[4][0], 0);
    SelectTextColor(TextWhite);
    DrawStatus();
}

void DrawEndingScreen() {
    DrawOutlinedTextCentered(160, 80, TextYellow, "ゲームクリア！");
    // Alternates cells 5 and 6 every 9 frames: frames 0-8 use cell 5, and frames 9-17 use cell 6.
    const int playerCell = 5 + (stateFrames / 9) % 2;
    DrawGraphicStretched(128, 110, 192, 174, cellGraphs[0][playerCell], 1);
    SelectTextColor(TextWhite);
    DrawCredits();
    DrawStatus();
}

void DrawFade() {
    if (fadeFrames <= 0) return;
    // With FadeLength 5, alpha goes 255, 204, 153, 102, 51 as fadeFrames counts down from 5 to 1.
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
    // The 8 key toggles the FPS line between 0 and 1.
    if (keys[kKey8].pressed) showFps = showFps == 0 ? 1 : 0;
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
            if (miniGame != nullptr) miniGame->Draw();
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
    // The fade is drawn after messages and the FPS line, so the black covers everything. Blending
    // is then reset so the next frame starts opaque.
    DrawMessages();
    DrawFpsLine();
    DrawFade();
    SetBlendMode(BlendNone, 0);
}

void DrawTitle() {
    DrawGraphic(0, 0, titleGraph, 0);
    SelectTextColor(TextGrey);
    DrawTextAt(290, 1, "up1");
    for (int i = 0; i < MenuItemCount; ++i) {
        const bool selected = i == menuCursor;
        char line[256];
        // The selected item is framed with "<>" and the others are padded with spaces of the same
        // byte length, so centring keeps the rows aligned. Rows are 12 pixels apart, starting at y
        // = 180.
        std::snprintf(line, sizeof line, selected ? "<> %s <>" : "   %s   ", menuItems[i]);
        SelectTextColor(selected ? TextYellow : TextWhite);
        DrawTextCentered(160, 180 + 12 * i, line);
    }
    SelectTextColor(TextWhite);
    DrawHighScore();
}

void DrawHighScore() {
    char line[256];
    std::snprintf(line, sizeof line, "highscore:%d", bestScore);
    DrawTextAt(1, 228, line);
}
