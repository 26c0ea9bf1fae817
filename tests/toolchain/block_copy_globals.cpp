/*
 * Defines the two arrays and the empty call that the block-copy test links against.
 */
#include <cstdint>

struct Cell {
    std::int32_t tile;
    std::int32_t kind;
    std::int32_t flag;
};

Cell liveCells[15][20];
Cell savedCells[15][20];
void OpaqueCall() {}
