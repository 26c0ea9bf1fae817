#include <algorithm>
#include <cstring>
#include <vector>

#include "video/raster.h"

namespace platform {
namespace {

struct Span {
    long long begin;
    long long end;
    bool Empty() const { return begin >= end; }
};

Span Clip(long long begin, long long end, int limit) {
    return {std::max(begin, 0LL), std::min(end, static_cast<long long>(limit))};
}

// The rows of one clipped blit. `Step` walks the source forwards (1) or backwards (-1).
struct RowWalk {
    std::uint16_t* out;
    long long outStride;
    const std::uint16_t* colour;
    const std::uint16_t* keepMask;
    const std::uint8_t* coverage;
    long long sourceStride;
    long long rows;
    long long count;
};

// Source and target never overlap (a picture drawn onto its own pixels is read from a
// copy), and saying so lets the row loops vectorise without run-time overlap checks; the
// promise holds only for a function's own parameters, so these loops stay out of line.
// `Width` fixes the row length at compile time (0: `count` at run time): the 16-pixel
// cells that make up most of a frame then unroll into a few vector operations instead of
// a loop with its own set-up and a library call per row.
template <int Step, int Width>
[[gnu::noinline]] void CopyRows(std::uint16_t* __restrict out, long long outStride,
                                const std::uint16_t* __restrict colour, long long sourceStride, long long rows,
                                long long count) {
    if constexpr (Width != 0) {
        count = Width;
    }
    for (long long row = 0; row < rows; ++row, out += outStride, colour += sourceStride) {
        if constexpr (Step == 1) {
            std::memcpy(out, colour, static_cast<std::size_t>(count) * sizeof(std::uint16_t));
        } else {
            for (long long i = 0; i < count; ++i) {
                out[i] = colour[-i];
            }
        }
    }
}

// Coverage of only 0 and 255 under no blending: each pixel is either kept or replaced.
template <int Step, int Width>
[[gnu::noinline]] void SelectRows(std::uint16_t* __restrict out, long long outStride,
                                  const std::uint16_t* __restrict colour, const std::uint16_t* __restrict keepMask,
                                  long long sourceStride, long long rows, long long count) {
    if constexpr (Width != 0) {
        count = Width;
    }
    for (long long row = 0; row < rows; ++row, out += outStride, colour += sourceStride, keepMask += sourceStride) {
        for (long long i = 0; i < count; ++i) {
            const std::uint16_t keep = keepMask[i * Step];
            out[i] = static_cast<std::uint16_t>((colour[i * Step] & keep) | (out[i] & ~keep));
        }
    }
}

template <int Step, int Width>
void CopyRows(const RowWalk& w) {
    CopyRows<Step, Width>(w.out, w.outStride, w.colour, w.sourceStride, w.rows, w.count);
}

template <int Step, int Width>
void SelectRows(const RowWalk& w) {
    SelectRows<Step, Width>(w.out, w.outStride, w.colour, w.keepMask, w.sourceStride, w.rows, w.count);
}

// Blending, or coverage between 0 and 255: pixel by pixel.
template <int Step>
void BlendRows(const RowWalk& walk, unsigned alpha) {
    std::uint16_t* out = walk.out;
    const std::uint16_t* colour = walk.colour;
    const std::uint8_t* coverage = walk.coverage;
    for (long long row = 0; row < walk.rows; ++row, out += walk.outStride, colour += walk.sourceStride) {
        for (long long i = 0; i < walk.count; ++i) {
            const unsigned opacity = coverage == nullptr ? alpha : CombineOpacity(coverage[i * Step], alpha);
            PutPixel(out[i], colour[i * Step], opacity);
        }
        if (coverage != nullptr) {
            coverage += walk.sourceStride;
        }
    }
}

enum class RowMode { copy, select, blend };

template <int Step>
void WalkRows(const RowWalk& walk, RowMode mode, unsigned alpha) {
    constexpr int CellWidth = 16;
    switch (mode) {
    case RowMode::copy:
        walk.count == CellWidth ? CopyRows<Step, CellWidth>(walk) : CopyRows<Step, 0>(walk);
        return;
    case RowMode::select:
        walk.count == CellWidth ? SelectRows<Step, CellWidth>(walk) : SelectRows<Step, 0>(walk);
        return;
    case RowMode::blend:
        BlendRows<Step>(walk, alpha);
        return;
    }
}

// Each source pixel twice over: the 2x enlargement without a gather per pixel.
[[gnu::noinline]] void DoubleRow(std::uint16_t* __restrict out, const std::uint16_t* __restrict colour,
                                 long long count) {
    for (long long i = 0; i < count / 2; ++i) {
        out[2 * i] = colour[i];
        out[2 * i + 1] = colour[i];
    }
    if (count % 2 != 0) {
        out[count - 1] = colour[count / 2];
    }
}

}  // namespace

void BlitPicture(const DrawSurface& target, const SourceView& source, int x, int y, bool keyed, bool mirrored,
                 unsigned alpha) {
    if (target.pixels == nullptr || source.colour == nullptr || alpha == 0) {
        return;
    }
    // Coverage of 255 under the blend opacity is that opacity, and coverage of 0 stays 0
    // under any, so an all-opaque rectangle draws as if unkeyed and an all-hidden one not
    // at all.
    const CoverageKind kind = keyed && source.coverage != nullptr ? source.kind : CoverageKind::opaque;
    if (kind == CoverageKind::hidden) {
        return;
    }
    const Span columns = Clip(x, static_cast<long long>(x) + source.width, target.width);
    const Span rows = Clip(y, static_cast<long long>(y) + source.height, target.height);
    if (columns.Empty() || rows.Empty()) {
        return;
    }
    const long long firstColumn = columns.begin - x;  // of the picture, as drawn
    const long long sourceColumn = mirrored ? source.width - 1 - firstColumn : firstColumn;
    const long long sourceOffset = (rows.begin - y) * source.stride + sourceColumn;
    const bool useCoverage = kind != CoverageKind::opaque;
    const RowWalk walk{target.pixels + rows.begin * target.stride + columns.begin,
                       target.stride,
                       source.colour + sourceOffset,
                       useCoverage && source.keepMask != nullptr ? source.keepMask + sourceOffset : nullptr,
                       useCoverage ? source.coverage + sourceOffset : nullptr,
                       source.stride,
                       rows.end - rows.begin,
                       columns.end - columns.begin};
    RowMode mode = RowMode::blend;
    if (alpha == 255 && kind == CoverageKind::opaque) {
        mode = RowMode::copy;
    } else if (alpha == 255 && kind == CoverageKind::binary && walk.keepMask != nullptr) {
        mode = RowMode::select;
    }
    if (mirrored) {
        WalkRows<-1>(walk, mode, alpha);
    } else {
        WalkRows<1>(walk, mode, alpha);
    }
}

void BlitStretched(const DrawSurface& target, const SourceView& source, int x1, int y1, int x2, int y2, bool keyed,
                   unsigned alpha) {
    if (target.pixels == nullptr || source.colour == nullptr || alpha == 0) {
        return;
    }
    const long long width = static_cast<long long>(x2) - x1;
    const long long height = static_cast<long long>(y2) - y1;
    if (width <= 0 || height <= 0) {
        return;
    }
    const Span columns = Clip(x1, x2, target.width);
    const Span rows = Clip(y1, y2, target.height);
    if (columns.Empty() || rows.Empty()) {
        return;
    }
    // Each target pixel samples the source at its centre.
    std::vector<int> sourceColumns(static_cast<std::size_t>(columns.end - columns.begin));
    for (long long column = columns.begin; column < columns.end; ++column) {
        sourceColumns[static_cast<std::size_t>(column - columns.begin)] =
            static_cast<int>((2 * (column - x1) + 1) * source.width / (2 * width));
    }
    // Twice the size, as a whole frame shown on a screen twice as large, needs no gather.
    bool doubled = true;
    for (std::size_t i = 0; i < sourceColumns.size() && doubled; ++i) {
        doubled = sourceColumns[i] == sourceColumns.front() + static_cast<int>(i / 2);
    }
    const std::uint8_t* coverage = keyed ? source.coverage : nullptr;
    long long previousSourceRow = -1;
    for (long long row = rows.begin; row < rows.end; ++row) {
        const long long sourceRow = (2 * (row - y1) + 1) * source.height / (2 * height);
        const std::uint16_t* colourRow = source.colour + sourceRow * source.stride;
        const std::uint8_t* coverageRow = coverage == nullptr ? nullptr : coverage + sourceRow * source.stride;
        std::uint16_t* out = target.pixels + row * target.stride + columns.begin;
        if (coverageRow == nullptr && alpha == 255) {
            // An enlarged picture repeats rows: a copy replaces the row just written
            // instead of gathering its pixels again.
            if (sourceRow == previousSourceRow) {
                std::memcpy(out, out - target.stride, sourceColumns.size() * sizeof(std::uint16_t));
            } else if (doubled) {
                DoubleRow(out, colourRow + sourceColumns.front(), static_cast<long long>(sourceColumns.size()));
            } else {
                for (std::size_t i = 0; i < sourceColumns.size(); ++i) {
                    out[i] = colourRow[sourceColumns[i]];
                }
            }
            previousSourceRow = sourceRow;
            continue;
        }
        for (std::size_t i = 0; i < sourceColumns.size(); ++i) {
            const int column = sourceColumns[i];
            const unsigned opacity = coverageRow == nullptr ? alpha : CombineOpacity(coverageRow[column], alpha);
            PutPixel(out[i], colourRow[column], opacity);
        }
    }
}

void FillRectangle(const DrawSurface& target, long long x1, long long y1, long long x2, long long y2,
                   std::uint16_t colour, unsigned alpha) {
    if (target.pixels == nullptr || alpha == 0) {
        return;
    }
    const Span columns = Clip(x1, x2, target.width);
    const Span rows = Clip(y1, y2, target.height);
    if (columns.Empty() || rows.Empty()) {
        return;
    }
    for (long long row = rows.begin; row < rows.end; ++row) {
        std::uint16_t* out = target.pixels + row * target.stride;
        if (alpha == 255) {
            std::fill(out + columns.begin, out + columns.end, colour);
        } else {
            for (long long column = columns.begin; column < columns.end; ++column) {
                out[column] = BlendRgb565(out[column], colour, alpha);
            }
        }
    }
}

}  // namespace platform
