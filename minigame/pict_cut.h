// How the mini-game's picture sheet is cut into cells, and the tables that keep the cells.
#pragma once

#include <cstdint>

// Cells a table holds; a descriptor may not ask for more.
inline constexpr int PictTableSize = 512;
// Tables an MG_Vek holds; a descriptor's table index must name one of them.
inline constexpr int PictTableCount = 40;

// One picture-cut descriptor: cell i is the rectangle
// ((i mod columns) * width + x, (i div columns) * height + y, width, height).
class CDXLPicts {
public:
    CDXLPicts(std::int32_t count, std::int32_t x, std::int32_t y, std::int32_t columns, std::int32_t width,
              std::int32_t height, std::int32_t table);

    std::int32_t GetTable() const;

    // Derives the descriptor's cells from source into cells[0..count-1] and returns their
    // number. A descriptor that does not fit a table (count above 512, no column, a table
    // index outside 0..39) or a null cells pointer writes nothing and returns 0.
    std::int32_t Cut(int source, int* cells) const;

    std::int32_t count;
    std::int32_t x;
    std::int32_t y;
    std::int32_t columns;
    std::int32_t width;
    std::int32_t height;
    std::int32_t table;
};

// 512 graphic handles, -1 where no cut has written.
class CPictTable {
public:
    CPictTable();

    // A negative index reads cell 0; an index past the table reads -1 (no picture).
    int Get(int index) const;

    int cells[PictTableSize];
};
