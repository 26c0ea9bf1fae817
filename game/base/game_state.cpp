/*
 * Defines the shared screen state; ChangeState restarts stateFrames before switching.
 */
#include "game/base/game_state.h"

int gameState = StateTitle;
int stateFrames = 0;
int fadeFrames = 0;
int showFps = 0;
std::int32_t quitRequested = 0;

void ChangeState(int state) {
    stateFrames = 0;
    gameState = state;
}
