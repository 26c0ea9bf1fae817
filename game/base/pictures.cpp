#include "game/base/pictures.h"

#include "platform/kit.h"

int sheetGraph = -1;
int titleGraph = -1;
int cellGraphs[CellTableCount][CellsPerTable];

// count, x, y, columns, width, height, table
const CImageCut imageCuts[CellTableCount + 1] = {
    {8, 0, 0, 12, 16, 16, 0},       // the player character
    {40, 0, 392, 40, 16, 16, 1},    // map cells other than floor, stages 1 to 4
    {40, 0, 408, 40, 16, 16, 2},    // floor cells, stages 1 to 4
    {24, 0, 32, 24, 16, 16, 3},     // monsters
    {1, 320, 160, 1, 320, 240, 4},  // the game-over picture
    {12, 0, 48, 12, 16, 16, 5},     // prizes
    {12, 0, 192, 12, 16, 16, 6},    // trophies
    {40, 0, 424, 40, 16, 16, 7},    // map cells other than floor, stage 5
    {40, 0, 440, 40, 16, 16, 8},    // floor cells, stage 5
    {0, 0, 0, 0, 16, 16, -1},       // closing record, never reached
};

void ClearCellGraphs() {
    for (auto& table : cellGraphs) {
        for (int& cell : table) cell = -1;
    }
}

void CutSheet() {
    for (int r = 0; r < CellTableCount; ++r) {
        const CImageCut& cut = imageCuts[r];
        if (cut.count == 0) break;
        const std::int32_t cols = cut.columns < 1 ? 256 : cut.columns;
        for (std::int32_t i = 0; i < cut.count; ++i) {
            cellGraphs[cut.table][i] = DeriveGraphic((i % cols) * cut.width + cut.x, (i / cols) * cut.height + cut.y,
                                                     cut.width, cut.height, sheetGraph);
        }
    }
}
