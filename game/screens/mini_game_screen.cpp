/*
 * Holds the single ring-toss object. EnterMiniGame creates it and switches the state,
 * UpdateMiniGame deletes it and returns to the title once its Update reports non-zero, and
 * DrawMiniGame draws it only while it exists.
 */
#include "game/screens/mini_game_screen.h"

#include <new>

#include "game/base/game_state.h"
#include "minigame/mini_game.h"

CMG_Vek_game* miniGame = nullptr;

// If the nothrow allocation fails, neither the pointer nor the state changes.
bool EnterMiniGame(int tries) {
    CMG_Vek_game* game = new (std::nothrow) CMG_Vek_game();
    if (game == nullptr) return false;
    miniGame = game;
    miniGame->SetTries(tries);
    ChangeState(StateMiniGame);
    return true;
}

void UpdateMiniGame() {
    if (miniGame == nullptr) return;
    if (miniGame->Update() != 0) {
        // The object is deleted and the pointer nulled before the title returns, so DrawMiniGame
        // finds null afterwards.
        DeleteMiniGame();
        ChangeState(StateTitle);
    }
}

void DrawMiniGame() {
    if (miniGame != nullptr) miniGame->Draw();
}

void DeleteMiniGame() {
    delete miniGame;
    miniGame = nullptr;
}
