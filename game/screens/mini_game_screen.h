// The ring toss as a screen of the game: the one mini-game object, how it is entered and
// what the state machine does with it each frame.
#pragma once

class CMG_Vek_game;

extern CMG_Vek_game* miniGame;  // the one mini-game object while it exists, else null

// Creates the mini-game with the given tries and enters it. Both ways into it (the title
// menu and the end of the credits) come here; without memory for it the screen that asked
// stays up and false comes back.
bool EnterMiniGame(int tries);

// One frame of the mini-game; when it is over the object goes and the title comes back.
void UpdateMiniGame();
void DrawMiniGame();
// At shut-down: the object, if one still exists.
void DeleteMiniGame();
