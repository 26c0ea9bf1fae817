// The software renderer's pixel work, shared by pictures and text. Everything is 16-bit
// RGB565; coordinates are clipped here, so callers pass whatever the game passed.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// A rectangle of RGB565 pixels that drawing writes to.
struct DrawSurface {
    std::uint16_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;  // in pixels
};

// What the coverage of a picture's rectangle holds. It is found once, when the picture is
// made, so that a blit can pick its loop without looking at the pixels.
enum class CoverageKind : std::uint8_t {
    opaque,   // every pixel 255, or no coverage at all
    hidden,   // every pixel 0
    binary,   // only 0 and 255
    partial,  // some pixel between 0 and 255
};

// A picture's pixels as blits read them.
struct SourceView {
    const std::uint16_t* colour = nullptr;
    const std::uint8_t* coverage = nullptr;  // opacity a pixel (0 skipped); null: all opaque
    // 0xFFFF where coverage is not 0, else 0, so binary coverage is a bitwise select;
    // present whenever coverage is.
    const std::uint16_t* keepMask = nullptr;
    CoverageKind kind = CoverageKind::partial;  // of this rectangle, not of the whole store
    int width = 0;
    int height = 0;
    int stride = 0;  // in pixels, for colour, coverage and mask alike
};

// 8-bit components to RGB565 by truncation: the top 5, 6 and 5 bits are kept. Loaded
// pictures are converted the same way, so MakeColor(r, g, b) equals the pixel that a
// picture with that colour shows.
constexpr std::uint16_t PackRgb565(unsigned red, unsigned green, unsigned blue) {
    return static_cast<std::uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
}

// Each RGB565 channel mixed as (source x alpha + destination x (255 - alpha)) / 255,
// rounded to nearest: alpha 255 gives the source, 0 the destination.
inline std::uint16_t BlendRgb565(std::uint16_t destination, std::uint16_t source, unsigned alpha) {
    const unsigned inverse = 255 - alpha;
    const unsigned red = ((source >> 11) * alpha + (destination >> 11) * inverse + 127) / 255;
    const unsigned green = (((source >> 5) & 0x3F) * alpha + ((destination >> 5) & 0x3F) * inverse + 127) / 255;
    const unsigned blue = ((source & 0x1F) * alpha + (destination & 0x1F) * inverse + 127) / 255;
    return static_cast<std::uint16_t>((red << 11) | (green << 5) | blue);
}

// Opacity of a pixel with the given coverage under the blend opacity, both 0 to 255.
constexpr unsigned CombineOpacity(unsigned coverage, unsigned blendAlpha) {
    return blendAlpha == 255 ? coverage : (coverage * blendAlpha + 127) / 255;
}

// Writes one pixel with an opacity, skipping it at 0.
inline void PutPixel(std::uint16_t& destination, std::uint16_t colour, unsigned opacity) {
    if (opacity == 255) {
        destination = colour;
    } else if (opacity != 0) {
        destination = BlendRgb565(destination, colour, opacity);
    }
}

// Blits, clipped to the surface. `alpha` is the blend opacity (255 when blending is off);
// the source's coverage is used only when `keyed` is set.
void BlitPicture(const DrawSurface& target, const SourceView& source, int x, int y, bool keyed, bool mirrored,
                 unsigned alpha);
// Nearest-neighbour onto [x1, x2) x [y1, y2); nothing when the rectangle is empty.
void BlitStretched(const DrawSurface& target, const SourceView& source, int x1, int y1, int x2, int y2, bool keyed,
                   unsigned alpha);
// Fills [x1, x2) x [y1, y2).
void FillRectangle(const DrawSurface& target, long long x1, long long y1, long long x2, long long y2,
                   std::uint16_t colour, unsigned alpha);

// The current drawing target, or nothing when it cannot be drawn on (no back screen yet).
std::optional<DrawSurface> CurrentDrawSurface();
// The blend opacity that drawing uses now: 255 when blending is off.
unsigned CurrentBlendAlpha();

}  // namespace platform
