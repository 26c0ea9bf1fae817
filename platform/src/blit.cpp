/*
 * Draws into a surface of 16-bit pixels: BlitPicture copies a picture at its own size, optionally
 * mirrored left to right and masked by per-pixel coverage; BlitStretched scales a picture to a
 * rectangle by nearest sampling; FillRectangle paints one colour. Each first clips its rectangle
 * to the surface with Clip and returns early on null pixels, zero alpha or nothing visible. Any
 * pixel short of full opacity goes through PutPixel or BlendRgb565, with CombineOpacity merging
 * coverage and alpha.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "raster.h"

namespace platform {
namespace {

// Half-open range [begin, end) in long long, so that a position plus a size cannot overflow int.
struct Span {
    long long begin;
    long long end;
    bool Empty() const { return begin >= end; }
};

// May yield an empty span, e.g. begin -5, end -1 gives {0, -1}, which Empty reports.
Span Clip(long long begin, long long end, int limit) {
    return {std::max(begin, 0LL), std::min(end, static_cast<long long>(limit))};
}

// One row; `Step` walks the source forwards (1) or backwards (-1). Coverage that is only
// ever 0 or 255 takes a select that the compiler can vectorise.
template <int Step>
void CopyRow(std::uint16_t* destination, const std::uint16_t* colour, const std::uint8_t* coverage,
             bool partialCoverage, long long count, unsigned alpha) {
    if (alpha == 255 && coverage == nullptr) {
        if constexpr (Step == 1) {
            // memmove handles overlapping rows, but only the forward walk can be a block copy.
            std::memmove(destination, colour, static_cast<std::size_t>(count) * sizeof(std::uint16_t));
        } else {
            for (long long i = 0; i < count; ++i) {
                // When mirrored, colour points at the rightmost source pixel of the visible part,
                // so the row is read leftwards.
                destination[i] = colour[-i];
            }
        }
        return;
    }
    if (alpha == 255 && !partialCoverage) {
        for (long long i = 0; i < count; ++i) {
            // keep is all ones where coverage is nonzero and zero elsewhere, so each pixel takes
            // either the source or the old value without a branch.
            const auto keep = static_cast<std::uint16_t>(coverage[i * Step] != 0 ? 0xFFFF : 0);
            destination[i] = static_cast<std::uint16_t>((colour[i * Step] & keep) | (destination[i] & ~keep));
        }
        return;
    }
    for (long long i = 0; i < count; ++i) {
        const unsigned opacity = coverage == nullptr ? alpha : CombineOpacity(coverage[i * Step], alpha);
        PutPixel(destination[i], colour[i * Step], opacity);
    }
}

}  // namespace

void BlitPicture(const DrawSurface& target, const SourceView& source, int x, int y, bool keyed, bool mirrored,
                 unsigned alpha) {
    if (target.pixels == nullptr || source.colour == nullptr || alpha == 0) {
        return;
    }
    // Example: x -3, width 10, surface width 100 gives columns {0, 7}, count 7, firstColumn 3.
    const Span columns = Clip(x, static_cast<long long>(x) + source.width, target.width);
    const Span rows = Clip(y, static_cast<long long>(y) + source.height, target.height);
    if (columns.Empty() || rows.Empty()) {
        return;
    }
    const long long count = columns.end - columns.begin;
    const long long firstColumn = columns.begin - x;  // of the picture, as drawn
    // Mirrored, drawn column 3 of a 10-wide picture reads source column 6, and CopyRow<-1> then
    // walks down from there.
    const long long sourceColumn = mirrored ? source.width - 1 - firstColumn : firstColumn;
    const std::uint8_t* coverage = keyed ? source.coverage : nullptr;
    for (long long row = rows.begin; row < rows.end; ++row) {
        // Colour and coverage share this offset, so both must use source.stride.
        const long long sourceOffset = (row - y) * source.stride + sourceColumn;
        std::uint16_t* out = target.pixels + row * target.stride + columns.begin;
        const std::uint8_t* rowCoverage = coverage == nullptr ? nullptr : coverage + sourceOffset;
        if (mirrored) {
            CopyRow<-1>(out, source.colour + sourceOffset, rowCoverage, source.partialCoverage, count, alpha);
        } else {
            CopyRow<1>(out, source.colour + sourceOffset, rowCoverage, source.partialCoverage, count, alpha);
        }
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
        // Samples at pixel centres: a 4-wide source stretched to 8 maps column 0 to 1*4/16 = 0 and
        // column 7 to 15*4/16 = 3. For any column inside the span the index stays below
        // source.width.
        sourceColumns[static_cast<std::size_t>(column - columns.begin)] =
            static_cast<int>((2 * (column - x1) + 1) * source.width / (2 * width));
    }
    const std::uint8_t* coverage = keyed ? source.coverage : nullptr;
    for (long long row = rows.begin; row < rows.end; ++row) {
        // Same centre sampling for rows, computed once per row, while the column table is shared
        // by all rows.
        const long long sourceRow = (2 * (row - y1) + 1) * source.height / (2 * height);
        const std::uint16_t* colourRow = source.colour + sourceRow * source.stride;
        const std::uint8_t* coverageRow = coverage == nullptr ? nullptr : coverage + sourceRow * source.stride;
        std::uint16_t* out = target.pixels + row * target.stride + columns.begin;
        // No mask and full opacity: a plain indexed copy, skipping blending.
        if (coverageRow == nullptr && alpha == 255) {
            for (std::size_t i = 0; i < sourceColumns.size(); ++i) {
                out[i] = colourRow[sourceColumns[i]];
            }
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
        // Full opacity overwrites the span; any lower alpha blends each pixel with what is there.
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
