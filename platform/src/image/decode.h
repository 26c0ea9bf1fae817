// Picture file decoders. Each takes the whole file in memory and either yields the
// picture or nothing: a truncated or corrupt file is a failed load, never a read past
// the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform {

// Larger sides than this are refused before anything is allocated.
inline constexpr int MaxImageSide = 16384;
// And pictures of more pixels than this (64 MB decoded): far above anything the game
// draws, far below what a small file claiming a huge picture would cost.
inline constexpr std::int64_t MaxImagePixels = std::int64_t{4096} * 4096;

// Whether a picture of this size may be built at all.
constexpr bool IsBuildableSize(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= MaxImageSide && height <= MaxImageSide &&
           width * height <= MaxImagePixels;
}

struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // 4 bytes a pixel, rows top to bottom, no padding
    bool hasAlpha = false;           // the file carried an alpha channel (or PNG tRNS)
};

std::optional<DecodedImage> DecodeBmp(std::span<const std::uint8_t> file);
std::optional<DecodedImage> DecodePng(std::span<const std::uint8_t> file);
std::optional<DecodedImage> DecodeJpeg(std::span<const std::uint8_t> file);

// Picks the decoder by the file's signature; the name's extension plays no part.
std::optional<DecodedImage> DecodeImage(std::span<const std::uint8_t> file);

}  // namespace platform
