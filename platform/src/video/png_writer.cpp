// Frame captures: an RGB565 frame written as an 8-bit RGB PNG.
#include <png.h>

#include <csetjmp>
#include <optional>
#include <vector>

#include "files/capture_file.h"
#include "video/video.h"

namespace platform {
namespace {

// Warnings are dropped, so only errors change the outcome of a write.
void IgnoreWarning(png_structp, png_const_charp) {}
// Every libpng error ends here and jumps back to the setjmp in WriteRows, which then returns
// false; the jump is needed because the error handler must not return to libpng.
void FailOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// The io pointer is the CaptureFile set by png_set_write_fn in WriteRows; a failed Write becomes
// png_error, which reaches FailOnError and abandons the PNG.
void WriteToCapture(png_structp png, png_bytep data, png_size_t size) {
    if (!static_cast<CaptureFile*>(png_get_io_ptr(png))->Write(data, size)) {
        png_error(png, "write failed");
    }
}
void NothingToFlush(png_structp) {}  // every write goes straight to the file

// Owns both libpng structs so that every return from WriteWholePng frees them, including the false
// return after an error jump; the info struct is passed for freeing only once it exists.
struct WriteStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~WriteStructs() { png_destroy_write_struct(&png, info != nullptr ? &info : nullptr); }
};

// Each 5- or 6-bit channel is widened by repeating its top bits, so white stays 255.
void ExpandRow(const std::uint16_t* pixels, int width, std::uint8_t* out) {
    // Example: red 31 gives (31 << 3) | (31 >> 2) = 248 | 7 = 255, green 63 gives 252 | 3 = 255,
    // and red 16 gives 128 | 4 = 132.
    for (int x = 0; x < width; ++x) {
        const unsigned pixel = pixels[x];
        const unsigned red = pixel >> 11;
        const unsigned green = (pixel >> 5) & 0x3F;
        const unsigned blue = pixel & 0x1F;
        out[x * 3] = static_cast<std::uint8_t>((red << 3) | (red >> 2));
        out[x * 3 + 1] = static_cast<std::uint8_t>((green << 2) | (green >> 4));
        out[x * 3 + 2] = static_cast<std::uint8_t>((blue << 3) | (blue >> 2));
    }
}

// The setjmp must run before any libpng call it guards, so an error anywhere below returns false;
// the row buffer comes from the caller, so this frame holds nothing with a destructor for the jump
// to skip.
bool WriteRows(png_structp png, png_infop info, CaptureFile& file, const FrameView& frame,
               std::vector<std::uint8_t>& row) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_write_fn(png, &file, WriteToCapture, NothingToFlush);
    // Eight bits per channel with RGB colour means each row is width × 3 bytes, which is the size
    // WriteWholePng gives the row buffer.
    png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width), static_cast<png_uint_32>(frame.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < frame.height; ++y) {
        // The stride is in pixels, and widening y before multiplying keeps y × stride from
        // overflowing int on large frames.
        ExpandRow(frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.stride, frame.width, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    return true;
}

bool WriteWholePng(CaptureFile& file, const FrameView& frame) {
    WriteStructs structs;
    structs.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, FailOnError, IgnoreWarning);
    if (structs.png == nullptr) {
        return false;
    }
    structs.info = png_create_info_struct(structs.png);
    if (structs.info == nullptr) {
        return false;
    }
    // Three bytes per output pixel, so a 320-pixel-wide frame uses a 960-byte row.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(frame.width) * 3);
    // The file is closed only after every row and the end chunk were written, and a failed Close
    // also counts as failure.
    return WriteRows(structs.png, structs.info, file, frame, row) && file.Close();
}

}  // namespace

PngCapture WritePngRgb565(const std::string& path, const FrameView& frame, const char*& why) {
    why = nullptr;
    // Bad frames are refused before any file is opened, so there is nothing to discard; a stride
    // below the width would make rows overlap.
    if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0 || frame.stride < frame.width) {
        return PngCapture::NotWritten;
    }
    std::optional<CaptureFile> file = CaptureFile::Open(path, why);
    if (!file) {
        return PngCapture::NotWritten;
    }
    // On failure, the result of Discard decides between LeftIncomplete and NotWritten.
    if (WriteWholePng(*file, frame)) {
        return PngCapture::Written;
    }
    // No empty or cut-off picture of ours is left behind.
    return file->Discard() ? PngCapture::LeftIncomplete : PngCapture::NotWritten;
}

}  // namespace platform
