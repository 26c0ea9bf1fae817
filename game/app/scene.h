// The game-state machine: each frame's update and drawing are handed to the screen of the
// current state, then the parts common to every state (message log, fps line, fade).
#pragma once

void UpdateScene();
void DrawScene();
