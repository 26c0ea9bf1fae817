/*
 * Draws one stage frame. Map cells come first, then the player sprite added to the sprite list and
 * sorted by CompareSprites when there are at least two, then the live objects, then the status
 * text. Tables are first indices into cellGraphs. The last fixed stage uses its own tile and floor
 * tables.
 */
#include "game/screens/stage_draw.h"

#include <cstdio>
#include <cstdlib>

#include "game/base/frame_meter.h"
#include "game/base/game_state.h"
#include "game/base/pictures.h"
#include "game/base/score_file.h"
#include "game/base/text.h"
#include "game/world/play_session.h"
#include "game/world/sprites.h"
#include "game/world/stage_map.h"

namespace {

constexpr std::int32_t CellSize = 16;
constexpr std::int32_t TablePlayer = 0;
constexpr std::int32_t TableTiles = 1;
constexpr std::int32_t TableFloors = 2;
constexpr std::int32_t TableMonsters = 3;
constexpr std::int32_t TablePrizes = 5;
constexpr std::int32_t TableLastStageTiles = 7;
constexpr std::int32_t TableLastStageFloors = 8;
constexpr std::int32_t MaxPrizeCell = 9;

int CellGraph(std::int32_t table, std::int32_t cell) { return cellGraphs[table][cell]; }

}  // namespace

void DrawStage() {
    DrawStageMap();
    DrawStageObjects();
}

void DrawStageMap() {
    const bool lastStageTables = stage == FixedStageCount;
    const std::int32_t tileTable = lastStageTables ? TableLastStageTiles : TableTiles;
    const std::int32_t floorTable = lastStageTables ? TableLastStageFloors : TableFloors;
    for (std::int32_t row = 0; row < MapRows; ++row) {
        for (std::int32_t column = 0; column < MapColumns; ++column) {
            const CMapCell& cell = stageMap[row][column];
            // Kinds from cellBlock to cellGoal inclusive use the tile table; all others use the
            // floor table.
            const bool solid = cell.kind >= cellBlock && cell.kind <= cellGoal;
            DrawWorldGraph(CellSize * column, CellSize * row, CellGraph(solid ? tileTable : floorTable, cell.tile), 0);
        }
    }
}

void DrawStageObjects() {
    // The sprite list is rebuilt every frame. The player's sprite gets player.tileY, converted to
    // double, as its last argument.
    ClearSprites();
    AddWorldSprite(CellSize * player.tileX, CellSize * player.tileY, CellGraph(TablePlayer, player.frame), 1,
                   static_cast<double>(player.tileY));
    // Each live object is drawn straight onto the world with DrawWorldGraph, not added to the
    // sprite list.
    objects.ForEachLive(DrawObject);
    if (spriteCount >= 2) {
        std::qsort(sprites, static_cast<std::size_t>(spriteCount), sizeof(CSprite), CompareSprites);
    }
    DrawSprites();
    SelectTextColor(TextWhite);
    DrawStatus();
}

void DrawObject(CGameObj* o) {
    if (o->alive == 0) {
        return;
    }
    int graph = -1;
    if (o->kind == kindPrize) {
        // The prize picture depends on the stage, clamped to cells 0..9: stage 1 uses cell 0, and
        // stage 12 uses cell 9.
        std::int32_t cell = stage - 1;
        if (cell < 0) {
            cell = 0;
        } else if (cell > MaxPrizeCell) {
            cell = MaxPrizeCell;
        }
        graph = CellGraph(TablePrizes, cell);
    } else {
        graph = CellGraph(TableMonsters, o->frame);
    }
    DrawWorldGraph(CellSize * o->tileX, CellSize * o->tileY, graph, 1);
}

void DrawStatus() {
    DrawTextF(257, 1, "Life:%d", lives);
    DrawTextF(257, 11, "Stage:%d", stage);
}

void DrawFpsLine() {
    SelectTextColor(TextWhite);
    // The frame figures are read every frame but drawn only while showFps is non-zero.
    const double framesPerSecond = GetFps();
    const std::int32_t averageMs = GetFrameMsAverage();
    if (showFps != 0) {
        DrawTextF(1, 1, "fps:%.1f (a:%dms)", framesPerSecond, averageMs);
    }
}

void DrawHighScore() {
    char line[256];
    std::snprintf(line, sizeof line, "highscore:%d", bestScore);
    DrawTextAt(1, 228, line);
}
