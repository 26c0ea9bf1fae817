// PNG decoder on libpng, reading from memory. Every colour type comes out as 8-bit RGBA;
// the alpha is kept when the file has an alpha channel or a transparency chunk.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "image/decode.h"

namespace platform {
namespace {

struct MemoryReader {
    std::span<const std::uint8_t> data;
    std::size_t position = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (count > reader->data.size() - reader->position) {
        png_error(png, "truncated");
    }
    std::memcpy(out, reader->data.data() + reader->position, count);
    reader->position += count;
}

void IgnoreWarning(png_structp, png_const_charp) {}
void FailOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// libpng's clean-up, whichever way the decoding ends.
struct ReadStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStructs() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

// Kept apart from DecodePng so that no object with a destructor lives in the frame that
// libpng may long-jump into.
bool DecodeInto(png_structp png, png_infop info, MemoryReader& reader, DecodedImage& image,
                std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_set_user_limits(png, MaxImageSide, MaxImageSide);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!IsBuildableSize(width, height)) {
        return false;
    }
    const int colourType = png_get_color_type(png, info);
    const bool hasTransparencyChunk = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    image.hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || hasTransparencyChunk;

    png_set_expand(png);  // palette to RGB, low-bit grey to 8 bits, tRNS to alpha
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    if (!image.hasAlpha) {
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) {
        return false;
    }

    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        rows[y] = image.rgba.data() + static_cast<std::size_t>(y) * width * 4;
    }
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

std::optional<DecodedImage> DecodePng(std::span<const std::uint8_t> file) {
    if (file.size() < 8 || png_sig_cmp(file.data(), 0, 8) != 0) {
        return std::nullopt;
    }
    ReadStructs structs;
    structs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, FailOnError, IgnoreWarning);
    if (structs.png == nullptr) {
        return std::nullopt;
    }
    structs.info = png_create_info_struct(structs.png);
    if (structs.info == nullptr) {
        return std::nullopt;
    }
    MemoryReader reader{file, 0};
    DecodedImage image;
    std::vector<png_bytep> rows;
    if (!DecodeInto(structs.png, structs.info, reader, image, rows)) {
        return std::nullopt;
    }
    return image;
}

}  // namespace platform
