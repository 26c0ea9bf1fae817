// The pictures every screen draws from: the picture sheet, cut into tables of cells, and
// the title picture.
#pragma once

#include <cstdint>

// A rectangle grid cut from the picture sheet: cell i is at
// ((i mod columns) * width + x, (i div columns) * height + y), width x height.
struct CImageCut {
    std::int32_t count;
    std::int32_t x;
    std::int32_t y;
    std::int32_t columns;
    std::int32_t width;
    std::int32_t height;
    std::int32_t table;
};

inline constexpr int CellTableCount = 9;
inline constexpr int CellsPerTable = 64;

extern int sheetGraph;
extern int titleGraph;
extern const CImageCut imageCuts[CellTableCount + 1];
extern int cellGraphs[CellTableCount][CellsPerTable];

// Marks every cell as missing; the cuts then fill what the sheet provides.
void ClearCellGraphs();
// Derives the cells of every table from the loaded sheetGraph.
void CutSheet();
