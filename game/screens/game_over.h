// The game-over screen, entered with a black fade when the last life is gone.
#pragma once

void UpdateGameOver();
void DrawGameOver();
