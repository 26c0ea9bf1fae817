// Drawing of a stage frame, the status line and the frames-per-second line.
#pragma once

#include "game/world/objects.h"

void DrawStage();
void DrawStageMap();
void DrawStageObjects();
void DrawObject(CGameObj* o);
void DrawStatus();
void DrawFpsLine();
// The best ring-toss total at the bottom left, in the current text colour.
void DrawHighScore();
