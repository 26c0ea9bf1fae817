// JPEG decoder on libjpeg's classic interface, reading from memory. Corrupt data is a
// failed load: libjpeg's warnings (which it gives for truncated files, filling the rest
// with grey) count as failures too.
#include <cstdio>

#include <csetjmp>

#include <jpeglib.h>

#include "image/decode.h"

namespace platform {
namespace {

struct ErrorHandler {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void OnFatalError(j_common_ptr info) {
    auto* handler = reinterpret_cast<ErrorHandler*>(info->err);
    std::longjmp(handler->jump, 1);
}

// A warning already makes the file a failed load; stopping at once spares the decoding of
// the rest, which for a cut-short progressive picture is the whole of it.
void OnMessage(j_common_ptr info, int level) {
    if (level < 0) {
        std::longjmp(reinterpret_cast<ErrorHandler*>(info->err)->jump, 1);
    }
}

struct Decompressor {
    jpeg_decompress_struct info{};
    ErrorHandler errors{};
    ~Decompressor() { jpeg_destroy_decompress(&info); }
};

// Kept apart from DecodeJpeg so that no object with a destructor lives in the frame that
// the error handler jumps into.
bool DecodeInto(Decompressor& d, std::span<const std::uint8_t> file, DecodedImage& image,
                std::vector<std::uint8_t>& row) {
    if (setjmp(d.errors.jump) != 0) {
        return false;
    }
    jpeg_mem_src(&d.info, file.data(), static_cast<unsigned long>(file.size()));
    if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK) {
        return false;
    }
    if (!IsBuildableSize(d.info.image_width, d.info.image_height)) {
        return false;
    }
    d.info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d.info);
    if (d.info.output_components != 3) {
        return false;
    }
    const std::size_t width = d.info.output_width;
    image.width = static_cast<int>(d.info.output_width);
    image.height = static_cast<int>(d.info.output_height);
    image.hasAlpha = false;
    image.rgba.resize(width * d.info.output_height * 4);
    row.resize(width * 3);
    while (d.info.output_scanline < d.info.output_height) {
        const std::size_t y = d.info.output_scanline;
        JSAMPROW rowPointer = row.data();
        if (jpeg_read_scanlines(&d.info, &rowPointer, 1) != 1) {
            return false;
        }
        std::uint8_t* out = image.rgba.data() + y * width * 4;
        for (std::size_t x = 0; x < width; ++x) {
            out[x * 4] = row[x * 3];
            out[x * 4 + 1] = row[x * 3 + 1];
            out[x * 4 + 2] = row[x * 3 + 2];
            out[x * 4 + 3] = 255;
        }
    }
    jpeg_finish_decompress(&d.info);
    return true;
}

}  // namespace

std::optional<DecodedImage> DecodeJpeg(std::span<const std::uint8_t> file) {
    if (file.size() < 3 || file[0] != 0xFF || file[1] != 0xD8 || file[2] != 0xFF) {
        return std::nullopt;
    }
    Decompressor d;
    d.info.err = jpeg_std_error(&d.errors.base);
    d.errors.base.error_exit = OnFatalError;
    d.errors.base.emit_message = OnMessage;
    jpeg_create_decompress(&d.info);
    DecodedImage image;
    std::vector<std::uint8_t> row;
    if (!DecodeInto(d, file, image, row)) {
        return std::nullopt;
    }
    return image;
}

}  // namespace platform
