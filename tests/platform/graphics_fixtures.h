// Pictures built in memory for the drawing tests.
#pragma once

#include <cstdint>
#include <vector>

#include "image/decode.h"
#include "platform/inspect.h"
#include "platform/kit.h"
#include "video/video.h"

struct Rgba {
    std::uint8_t r, g, b, a = 255;
};

inline platform::DecodedImage MakeImage(int width, int height, const std::vector<Rgba>& pixels, bool hasAlpha = false) {
    platform::DecodedImage image;
    image.width = width;
    image.height = height;
    image.hasAlpha = hasAlpha;
    image.rgba.resize(pixels.size() * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        image.rgba[i * 4] = pixels[i].r;
        image.rgba[i * 4 + 1] = pixels[i].g;
        image.rgba[i * 4 + 2] = pixels[i].b;
        image.rgba[i * 4 + 3] = pixels[i].a;
    }
    return image;
}

// A picture whose pixel i has a colour of its own (never black), as RGB565 value i + 1
// spread over the channels, so that any misplaced pixel shows.
inline int DistinctPicture(int width, int height, std::vector<int>* colours565) {
    std::vector<Rgba> pixels;
    colours565->clear();
    for (int i = 0; i < width * height; ++i) {
        const auto red = static_cast<std::uint8_t>(((i * 5 + 3) % 32) << 3);
        const auto green = static_cast<std::uint8_t>(((i * 7 + 11) % 64) << 2);
        const auto blue = static_cast<std::uint8_t>(((i * 3 + 1) % 32) << 3);
        pixels.push_back({red, green, blue});
        colours565->push_back(static_cast<int>(MakeColor(red, green, blue)));
    }
    return platform::AddDecodedPicture(MakeImage(width, height, pixels));
}

// Every pixel of a picture or of BackScreen, row by row.
inline std::vector<int> Pixels(int handle) {
    std::vector<int> out;
    const int width = platform::inspect::GraphicWidth(handle);
    const int height = platform::inspect::GraphicHeight(handle);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            out.push_back(platform::inspect::ReadPixel(handle, x, y));
        }
    }
    return out;
}
