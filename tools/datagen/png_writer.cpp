/*
 * Encodes an Image as an 8-bit RGB PNG in memory through libpng's simplified API. The pixels are
 * repacked as packed r, g, b bytes. png_image_write_to_memory is then called twice: first with no
 * buffer to learn the size, then into a buffer of that size. An empty picture throws
 * invalid_argument, and a libpng failure throws runtime_error with libpng's message.
 */
#include "writers.h"

#include <png.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace datagen {

Bytes encodePng(const Image& image) {
    if (image.width() <= 0 || image.height() <= 0) throw std::invalid_argument("empty picture");
    std::vector<png_byte> rgb;
    rgb.reserve(image.pixels().size() * 3);
    for (const Rgb c : image.pixels()) {
        rgb.push_back(c.r);
        rgb.push_back(c.g);
        rgb.push_back(c.b);
    }

    png_image info;
    std::memset(&info, 0, sizeof info);
    info.version = PNG_IMAGE_VERSION;
    info.width = static_cast<png_uint_32>(image.width());
    info.height = static_cast<png_uint_32>(image.height());
    info.format = PNG_FORMAT_RGB;

    // The simplified writer stores no time or text chunks: same pixels, same bytes.
    png_alloc_size_t size = 0;
    // A row stride of 0 means rows of width*3 bytes with no padding.
    if (!png_image_write_to_memory(&info, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
        throw std::runtime_error(std::string("libpng: ") + info.message);
    }
    Bytes out(size);
    if (!png_image_write_to_memory(&info, out.data(), &size, 0, rgb.data(), 0, nullptr)) {
        throw std::runtime_error(std::string("libpng: ") + info.message);
    }
    // This trims the buffer to the byte count that was actually written.
    out.resize(size);
    return out;
}

}  // namespace datagen
