/*
 * Collects draw requests for a frame into a fixed list and draws them. AddSprite appends entries
 * up to MaxSprites and stamps each with its index. CompareSprites orders entries by depth and then
 * by that index, for use with qsort. DrawSprites draws the list in its current order and changes
 * the blend mode only when an entry needs a different one. ClearSprites empties the list.
 */
#include "game/world/sprites.h"

#include "platform/kit.h"

CSprite sprites[MaxSprites];
std::int32_t spriteCount = 0;

void ClearSprites() { spriteCount = 0; }

void AddSprite(std::int32_t x, std::int32_t y, std::int32_t graph, std::int32_t turn, std::int32_t trans,
               std::int32_t alpha, double depth) {
    if (spriteCount >= MaxSprites) {
        return;
    }
    CSprite& entry = sprites[spriteCount];
    entry.x = x;
    entry.y = y;
    entry.graph = graph;
    entry.turn = turn;
    entry.trans = trans;
    entry.alpha = alpha;
    entry.depth = depth;
    // qsort is not stable, so seq is what keeps equal depths in the order they were added.
    entry.seq = spriteCount;
    ++spriteCount;
}

void AddWorldSprite(std::int32_t x, std::int32_t y, std::int32_t graph, std::int32_t trans, double depth) {
    // A world sprite is never mirrored, and alpha -1 makes it draw opaque.
    AddSprite(x, y, graph, 0, trans, -1, depth);
}

int CompareSprites(const void* first, const void* second) {
    const auto* a = static_cast<const CSprite*>(first);
    const auto* b = static_cast<const CSprite*>(second);
    if (a->depth < b->depth) {
        return -1;
    }
    if (a->depth > b->depth) {
        return 1;
    }
    if (a->seq < b->seq) {
        return -1;
    }
    if (a->seq > b->seq) {
        return 1;
    }
    return 0;
}

namespace {
enum class BlendState { undecided, alphaOn, off };
}

void DrawSprites() {
    // Whatever mode earlier drawing left is unknown here, so the first opaque entry
    // always switches blending off explicitly.
    BlendState state = BlendState::undecided;
    for (std::int32_t i = 0; i < spriteCount; ++i) {
        const CSprite& entry = sprites[i];
        // An alpha entry sets the mode every time, since its level may differ from the last one. A
        // run of opaque entries switches blending off just once.
        if (entry.alpha != -1) {
            SetBlendMode(BlendAlpha, entry.alpha);
            state = BlendState::alphaOn;
        } else if (state != BlendState::off) {
            SetBlendMode(BlendNone, 0);
            state = BlendState::off;
        }
        if (entry.turn != 0) {
            DrawGraphicMirrored(entry.x, entry.y, entry.graph, entry.trans);
        } else {
            DrawGraphic(entry.x, entry.y, entry.graph, entry.trans);
        }
    }
    SetBlendMode(BlendNone, 0);
}

void DrawWorldGraph(std::int32_t x, std::int32_t y, std::int32_t graph, std::int32_t trans) {
    DrawGraphic(x, y, graph, trans);
}
