// Guards the build flags against a GCC 12 code-generation fault: a store made between two
// inlined block copies of the same global array was dropped from the second copy. The
// stage code saves and restores its map this way.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

struct Cell {
    std::int32_t tile;
    std::int32_t kind;
    std::int32_t flag;
};

extern Cell liveCells[15][20];
extern Cell savedCells[15][20];
void OpaqueCall();  // in another translation unit, so the optimiser cannot see through it

TEST(BlockCopy, AStoreBetweenTwoCopiesReachesTheSecondCopy) {
    for (auto& row : liveCells) {
        for (Cell& c : row) c = {0, 0, 0};
    }
    std::memcpy(savedCells, liveCells, sizeof savedCells);
    liveCells[3][3].kind = 1;
    std::memcpy(savedCells, liveCells, sizeof savedCells);
    liveCells[3][3].kind = 0;
    OpaqueCall();
    EXPECT_EQ(savedCells[3][3].kind, 1);
}
