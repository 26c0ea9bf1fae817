/*
 * Writes an image as an uncompressed 24-bit BMP: a 14-byte file header, a 40-byte info header,
 * then pixel rows from the bottom up, each stored as blue, green, red and padded with zeros to a
 * multiple of four bytes.
 */
#include "writers.h"

#include <stdexcept>

namespace datagen {

Bytes encodeBmp(const Image& image) {
    if (image.width() <= 0 || image.height() <= 0) throw std::invalid_argument("empty picture");
    const auto width = static_cast<std::uint32_t>(image.width());
    const auto height = static_cast<std::uint32_t>(image.height());
    // Example: width 5 needs 15 bytes, which rounds up to a stride of 16 with one padding byte.
    const std::uint32_t stride = (width * 3 + 3) & ~3u;
    const std::uint32_t dataSize = stride * height;
    constexpr std::uint32_t headersSize = 14 + 40;

    Bytes out;
    out.reserve(headersSize + dataSize);
    out.push_back('B');
    out.push_back('M');
    // The total file size is the 54 header bytes plus all padded rows.
    put32(out, headersSize + dataSize);
    put32(out, 0);  // reserved
    put32(out, headersSize);
    put32(out, 40);  // BITMAPINFOHEADER
    put32(out, width);
    put32(out, height);  // positive: rows stored bottom-up
    put16(out, 1);       // planes
    put16(out, 24);      // bits per pixel
    put32(out, 0);       // no compression
    put32(out, dataSize);
    put32(out, 2835);  // 72 dpi
    put32(out, 2835);
    put32(out, 0);  // colours used
    put32(out, 0);  // important colours

    for (int y = image.height() - 1; y >= 0; --y) {
        for (int x = 0; x < image.width(); ++x) {
            const Rgb c = image.at(x, y);
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
        }
        for (std::uint32_t pad = width * 3; pad < stride; ++pad) out.push_back(0);
    }
    return out;
}

}  // namespace datagen
