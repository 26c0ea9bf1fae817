#pragma once

#include <cstdint>
#include <vector>

namespace datagen {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The game loads every picture with this colour as its transparent key.
inline constexpr Rgb ColourKey{71, 108, 108};

// A plain 24-bit picture, rows top to bottom.
class Image {
public:
    Image() = default;
    Image(int width, int height, Rgb fill = ColourKey);

    int width() const { return width_; }
    int height() const { return height_; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    Rgb at(int x, int y) const { return pixels_[index(x, y)]; }
    void set(int x, int y, Rgb colour);
    // Writes only inside the picture; drawing past an edge is clipped.
    void plot(int x, int y, Rgb colour);

    void fillRect(int x, int y, int w, int h, Rgb colour);
    // Copies src with its top-left corner at (x, y), scaled up by a whole factor;
    // key-coloured pixels of src are skipped when keyed is true.
    void blit(const Image& src, int x, int y, int scale = 1, bool keyed = true);
    Image mirrored() const;

    const std::vector<Rgb>& pixels() const { return pixels_; }

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<Rgb> pixels_;
};

Rgb mix(Rgb a, Rgb b, double t);

}  // namespace datagen
