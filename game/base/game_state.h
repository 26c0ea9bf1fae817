// Which screen the game is on and for how long: the state every layer reads, and the one
// function that changes it.
#pragma once

#include <cstdint>

// Values of gameState. There is no state 5.
inline constexpr int StateTitle = 0;
inline constexpr int StateStagePlay = 1;
inline constexpr int StateMiniGame = 2;
inline constexpr int StateGameOver = 3;
inline constexpr int StateEnding = 4;
inline constexpr int StateGallery = 6;

inline constexpr int FadeLength = 5;  // frames of black fade as game over begins

extern int gameState;
extern int stateFrames;  // set to 0 at every change of gameState
extern int fadeFrames;
extern int showFps;
extern std::int32_t quitRequested;  // the title menu's quit: the main loop ends after this pass

// Every change of game state goes through here, so that stateFrames always counts from it.
void ChangeState(int state);
