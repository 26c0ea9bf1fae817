// The per-frame sprite list (drawn in depth order) and immediate world drawing.
#pragma once

#include <cstdint>

struct CSprite {
    std::int32_t x;
    std::int32_t y;
    std::int32_t graph;
    std::int32_t turn;   // not 0: mirrored left to right
    std::int32_t trans;  // 1: the transparent colour stays undrawn
    std::int32_t alpha;  // 0 to 255 for alpha blending, -1 for none
    double depth;        // lower depths are drawn first
    std::int32_t seq;    // index at the time of adding; breaks depth ties
};

inline constexpr std::int32_t MaxSprites = 100;

extern CSprite sprites[MaxSprites];
extern std::int32_t spriteCount;

void ClearSprites();
// Dropped without a word once the list holds MaxSprites entries.
void AddSprite(std::int32_t x, std::int32_t y, std::int32_t graph, std::int32_t turn, std::int32_t trans,
               std::int32_t alpha, double depth);
void AddWorldSprite(std::int32_t x, std::int32_t y, std::int32_t graph, std::int32_t trans, double depth);
// qsort comparison of two CSprite: depth, then insertion order.
int CompareSprites(const void* first, const void* second);
// Draws the list as it stands (sort it first); leaves the blend mode off.
void DrawSprites();
void DrawWorldGraph(std::int32_t x, std::int32_t y, std::int32_t graph, std::int32_t trans);
