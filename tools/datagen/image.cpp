/*
 * Stores a picture as one row-major pixel vector and draws into it: set throws outside the bounds,
 * while plot, fillRect and blit clip at the edges, so a sprite may sit partly off the picture.
 */
#include "image.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace datagen {

Image::Image(int width, int height, Rgb fill) : width_(width), height_(height) {
    if (width < 0 || height < 0) {
        throw std::invalid_argument("negative picture size");
    }
    // Every pixel starts as the fill colour, the transparent key unless another is given.
    pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
}

void Image::set(int x, int y, Rgb colour) {
    if (!contains(x, y)) {
        throw std::out_of_range("pixel outside the picture");
    }
    pixels_[index(x, y)] = colour;
}

void Image::plot(int x, int y, Rgb colour) {
    if (contains(x, y)) {
        pixels_[index(x, y)] = colour;
    }
}

void Image::fillRect(int x, int y, int w, int h, Rgb colour) {
    // Both ranges are clipped to the picture, so a rectangle lying outside it or of zero size
    // writes nothing.
    for (int yy = std::max(y, 0); yy < std::min(y + h, height_); ++yy) {
        for (int xx = std::max(x, 0); xx < std::min(x + w, width_); ++xx) {
            pixels_[index(xx, yy)] = colour;
        }
    }
}

void Image::blit(const Image& src, int x, int y, int scale, bool keyed) {
    for (int sy = 0; sy < src.height(); ++sy) {
        for (int sx = 0; sx < src.width(); ++sx) {
            const Rgb c = src.at(sx, sy);
            if (keyed && c == ColourKey) {
                continue;
            }
            // Each source pixel becomes a scale-by-scale square: at scale 3, source pixel (2, 1)
            // lands at (x+6, y+3).
            fillRect(x + sx * scale, y + sy * scale, scale, scale, c);
        }
    }
}

Image Image::mirrored() const {
    Image out(width_, height_);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            out.set(width_ - 1 - x, y, at(x, y));
        }
    }
    return out;
}

Rgb mix(Rgb a, Rgb b, double t) {
    const auto channel = [t](std::uint8_t p, std::uint8_t q) {
        // t is clamped to 0..1 and each channel rounded, so t = 0.5 between 0 and 255 gives 128.
        const double v = std::round(p + (q - p) * std::clamp(t, 0.0, 1.0));
        return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
    };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)};
}

}  // namespace datagen
