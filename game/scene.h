// The game-state machine: the title menu, the per-frame update and drawing of every
// state, the black fade, and the ownership of the mini-game object.
#pragma once

class CMG_Vek_game;

// Values of gameState. There is no state 5.
inline constexpr int StateTitle = 0;
inline constexpr int StateStagePlay = 1;
inline constexpr int StateMiniGame = 2;
inline constexpr int StateGameOver = 3;
inline constexpr int StateEnding = 4;
inline constexpr int StateGallery = 6;

inline constexpr int MenuItemCount = 3;
inline constexpr int FadeLength = 5;  // frames of black fade as game over begins

extern int gameState;
extern int stateFrames;  // set to 0 at every change of gameState
extern int fadeFrames;
extern int showFps;
extern int menuCursor;
extern const char* const menuItems[MenuItemCount];
extern CMG_Vek_game* miniGame;  // the one mini-game object while it exists, else null

// Every change of game state goes through here, so that stateFrames always counts from it.
void ChangeState(int state);

// Creates the mini-game with the given tries and enters it. Both ways into it (the title
// menu and the end of the credits) come here; without memory for it the screen that asked
// stays up and false comes back.
bool EnterMiniGame(int tries);

void UpdateScene();
void DrawScene();
void DrawTitle();
void DrawHighScore();
