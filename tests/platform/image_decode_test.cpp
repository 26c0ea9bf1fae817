/*
 * Builds BMP, PNG and JPEG files in memory and checks that the platform decoders turn them into
 * RGBA pictures with the right size, alpha flag and pixels. BuildBmp writes every header field
 * itself, so tests can corrupt single fields, while BuildPng and BuildJpeg go through libpng and
 * libjpeg. Further tests refuse truncated, damaged and oversized files, refuse huge declared sizes
 * from small files, and pick the decoder by content. LoadGraphic is checked for reporting lack of
 * memory apart from bad files, and frame captures for being written as 8-bit PNGs.
 */
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "address_space_limit.h"
#include "graphics_fixtures.h"
#include "platform/load_failure.h"
#include "platform/scratch_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::DecodedImage;

// Little-endian 16-bit store, the byte order of BMP fields; only the low 16 bits of value are
// written.
void Put16(Bytes& out, std::size_t at, std::uint32_t value) {
    out[at] = static_cast<std::uint8_t>(value);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
// Little-endian 32-bit store at byte offset at; out must already hold at + 4 bytes.
void Put32(Bytes& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// A bitmap file written field by field. Pixels are given top row first: palette indices
// up to 8 bits, the raw little-endian value for 16 and 32 bits, 0xRRGGBB for 24 bits.
struct BmpLayout {
    int width = 3;
    int height = 2;
    int bitsPerPixel = 24;
    bool topDown = false;
    // 40 is the common info header; 12 selects the old core header, while 108 and 124 are larger
    // headers that hold their masks inside.
    std::uint32_t infoSize = 40;
    // 0 is plain pixels and 3 bit fields; BuildBmp also places a mask block for 6.
    std::uint32_t compression = 0;
    // Red, green, blue and alpha masks, written only for a bit-field layout or a header of 56
    // bytes or more.
    std::array<std::uint32_t, 4> masks{};
    std::vector<std::array<std::uint8_t, 3>> palette;  // red, green, blue
};

// Sizes the file first, then fills the file header, the info header, any separate mask block, the
// palette and the rows. The buffer starts zeroed, so sub-byte pixels can be ORed in and row
// padding stays 0.
Bytes BuildBmp(const BmpLayout& layout, const std::vector<std::uint32_t>& pixels) {
    const bool core = layout.infoSize == 12;
    // With the 40-byte header the masks follow it as a separate block: three masks for compression
    // 3, four for compression 6.
    const std::size_t maskBytes = layout.infoSize == 40 && layout.compression == 3   ? 12
                                  : layout.infoSize == 40 && layout.compression == 6 ? 16
                                                                                     : 0;
    const std::size_t entrySize = core ? 3 : 4;
    // Pixels start after the 14-byte file header, the info header, the masks and the palette: an
    // 8-bit picture with two palette entries under a 40-byte header starts at 14 + 40 + 0 + 8 =
    // 62.
    const std::size_t pixelOffset = 14 + layout.infoSize + maskBytes + layout.palette.size() * entrySize;
    // Rows are padded to whole 32-bit words: 3 pixels at 24 bits is 72 bits, and (72 + 31) / 32 *
    // 4 = 12 bytes.
    const std::size_t stride =
        (static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.bitsPerPixel) + 31) / 32 * 4;
    Bytes out(pixelOffset + stride * static_cast<std::size_t>(layout.height), 0);
    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, static_cast<std::uint32_t>(out.size()));
    Put32(out, 10, static_cast<std::uint32_t>(pixelOffset));
    Put32(out, 14, layout.infoSize);
    // The core header stores width and height in 16 bits and has no compression, palette count or
    // masks.
    if (core) {
        Put16(out, 18, static_cast<std::uint32_t>(layout.width));
        Put16(out, 20, static_cast<std::uint32_t>(layout.height));
        Put16(out, 22, 1);
        Put16(out, 24, static_cast<std::uint32_t>(layout.bitsPerPixel));
    } else {
        Put32(out, 18, static_cast<std::uint32_t>(layout.width));
        // A negative height marks a top-down file; a positive one means the bottom row is stored
        // first.
        Put32(out, 22, static_cast<std::uint32_t>(layout.topDown ? -layout.height : layout.height));
        Put16(out, 26, 1);
        Put16(out, 28, static_cast<std::uint32_t>(layout.bitsPerPixel));
        Put32(out, 30, layout.compression);
        // The palette size goes into the colours-used field, so a short palette is declared as
        // short.
        Put32(out, 46, static_cast<std::uint32_t>(layout.palette.size()));
        // Headers of 56 bytes or more hold masks at offset 54 even without bit fields; the version
        // 4 case writes zeros there.
        const std::size_t maskCount = maskBytes != 0 ? maskBytes / 4 : (layout.infoSize >= 56 ? 4 : 0);
        for (std::size_t i = 0; i < maskCount; ++i) {
            Put32(out, 54 + 4 * i, layout.masks[i]);
        }
    }
    std::size_t at = 14 + layout.infoSize + maskBytes;
    for (const auto& colour : layout.palette) {
        // Palette entries are stored blue, green, red, followed by a zero byte except in the core
        // header.
        out[at] = colour[2];
        out[at + 1] = colour[1];
        out[at + 2] = colour[0];
        at += entrySize;
    }
    for (int y = 0; y < layout.height; ++y) {
        // Input rows are top first; a bottom-up file puts input row 0 into its last row.
        const int fileRow = layout.topDown ? y : layout.height - 1 - y;
        const std::size_t rowStart = pixelOffset + stride * static_cast<std::size_t>(fileRow);
        for (int x = 0; x < layout.width; ++x) {
            const std::uint32_t value = pixels[static_cast<std::size_t>(y * layout.width + x)];
            const int bpp = layout.bitsPerPixel;
            if (bpp <= 8) {
                const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bpp);
                // Sub-byte pixels are packed from the high bits: at 1 bit, x 2 is bit 2 of byte 0
                // and is shifted left by 8 - 1 - 2 = 5. The value must fit in bpp bits.
                out[rowStart + bit / 8] |= static_cast<std::uint8_t>(value << (8 - bpp - bit % 8));
            } else if (bpp == 16) {
                Put16(out, rowStart + static_cast<std::size_t>(x) * 2, value);
            } else if (bpp == 24) {
                const std::size_t p = rowStart + static_cast<std::size_t>(x) * 3;
                // 0xRRGGBB is written blue first, so 0x476C6C becomes 6C 6C 47 and decodes as 71,
                // 108, 108.
                out[p] = static_cast<std::uint8_t>(value);
                out[p + 1] = static_cast<std::uint8_t>(value >> 8);
                out[p + 2] = static_cast<std::uint8_t>(value >> 16);
            } else {
                // A 32-bit pixel is written as its raw value; the masks, or the default layout,
                // decide what each byte means.
                Put32(out, rowStart + static_cast<std::size_t>(x) * 4, value);
            }
        }
    }
    return out;
}

// Scales a 5-bit or 6-bit channel to 0..255, rounding to nearest: Widen5(10) = (2550 + 15) / 31 =
// 82, Widen5(31) = 255, Widen6(63) = 255.
std::uint8_t Widen5(std::uint32_t v) { return static_cast<std::uint8_t>((v * 255 + 15) / 31); }
std::uint8_t Widen6(std::uint32_t v) { return static_cast<std::uint8_t>((v * 255 + 31) / 63); }

// Text form of a picture with every pixel as r,g,b,a, so EXPECT_EQ on two descriptions prints the
// whole picture when they differ.
std::string Describe(const DecodedImage& image) {
    std::string text =
        std::to_string(image.width) + "x" + std::to_string(image.height) + (image.hasAlpha ? " alpha:" : ":");
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        // 24 bytes hold the longest entry, four 3-digit values with three commas and a leading
        // space.
        char pixel[24];
        std::snprintf(pixel, sizeof pixel, " %d,%d,%d,%d", image.rgba[i], image.rgba[i + 1], image.rgba[i + 2],
                      image.rgba[i + 3]);
        text += pixel;
    }
    return text;
}

// Builds the expected side of a comparison through MakeImage, so both sides are described the same
// way.
std::string Describe(int width, int height, bool hasAlpha, const std::vector<Rgba>& pixels) {
    return Describe(MakeImage(width, height, pixels, hasAlpha));
}

// expected is top row first, like pixels; each case keeps the default 3x2 size and varies only
// depth, palette, masks and header.
struct BmpCase {
    const char* name;
    BmpLayout layout;
    std::vector<std::uint32_t> pixels;
    std::vector<Rgba> expected;
    bool hasAlpha = false;
};

std::vector<BmpCase> BmpCases() {
    std::vector<BmpCase> cases;
    {
        // The 1-bit rows 0 1 1 and 1 0 1... no: the rows are 0 1 1 and 0 1 0, selecting palette
        // entries a and b in that order.
        BmpCase c{"1 bit", {}, {0, 1, 1, 0, 1, 0}, {}};
        c.layout.bitsPerPixel = 1;
        c.layout.palette = {{{10, 20, 30}}, {{200, 150, 100}}};
        const Rgba a{10, 20, 30}, b{200, 150, 100};
        c.expected = {a, b, b, a, b, a};
        cases.push_back(c);
    }
    {
        BmpCase c{"4 bit", {}, {0, 5, 15, 3, 9, 12}, {}};
        c.layout.bitsPerPixel = 4;
        for (int i = 0; i < 16; ++i) {
            c.layout.palette.push_back({{static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(255 - i), 7}});
        }
        for (const std::uint32_t index : c.pixels) {
            c.expected.push_back({static_cast<std::uint8_t>(index * 16), static_cast<std::uint8_t>(255 - index), 7});
        }
        cases.push_back(c);
    }
    {
        BmpCase c{"8 bit", {}, {0, 17, 255, 128, 64, 200}, {}};
        c.layout.bitsPerPixel = 8;
        for (int i = 0; i < 256; ++i) {
            c.layout.palette.push_back(
                {{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i / 2)}});
        }
        for (const std::uint32_t index : c.pixels) {
            c.expected.push_back({static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(255 - index),
                                  static_cast<std::uint8_t>(index / 2)});
        }
        cases.push_back(c);
    }
    {
        // With no masks a 16-bit pixel is read as 5 bits each of red, green and blue; the expected
        // values come from Widen5, so 10 gives 82.
        BmpCase c{"16 bit 555", {}, {}, {}};
        c.layout.bitsPerPixel = 16;
        const std::uint32_t channels[6][3] = {{0, 0, 0},  {31, 31, 31}, {31, 0, 0},
                                              {0, 31, 0}, {10, 20, 5},  {1, 30, 17}};
        for (const auto& ch : channels) {
            c.pixels.push_back((ch[0] << 10) | (ch[1] << 5) | ch[2] | 0x8000);  // the top bit is unused
            c.expected.push_back({Widen5(ch[0]), Widen5(ch[1]), Widen5(ch[2])});
        }
        cases.push_back(c);
    }
    {
        BmpCase c{"16 bit 565 bit fields", {}, {}, {}};
        c.layout.bitsPerPixel = 16;
        c.layout.compression = 3;
        // Compression 3 under a 40-byte header writes only these three masks, after the header;
        // the zero fourth entry is not written.
        c.layout.masks = {0xF800, 0x07E0, 0x001F, 0};
        const std::uint32_t channels[6][3] = {{0, 0, 0},  {31, 63, 31}, {31, 0, 0},
                                              {0, 63, 0}, {8, 27, 13},  {1, 32, 17}};
        for (const auto& ch : channels) {
            c.pixels.push_back((ch[0] << 11) | (ch[1] << 5) | ch[2]);
            c.expected.push_back({Widen5(ch[0]), Widen6(ch[1]), Widen5(ch[2])});
        }
        cases.push_back(c);
    }
    {
        BmpCase c{"24 bit", {}, {0x476C6C, 0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF}, {}};
        c.expected = {{71, 108, 108}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0x12, 0x34, 0x56}, {255, 255, 255}};
        cases.push_back(c);
    }
    {
        // Without masks the 32-bit layout is blue, green, red and a padding byte: 0x7F476C6C
        // decodes as 71, 108, 108 with alpha 255, the 0x7F ignored.
        BmpCase c{"32 bit", {}, {0x7F476C6C, 0x00FF0000, 0xFF00FF00, 0x000000FF, 0x12123456, 0x00FFFFFF}, {}};
        c.layout.bitsPerPixel = 32;  // the fourth byte is padding, not alpha
        c.expected = {{71, 108, 108}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0x12, 0x34, 0x56}, {255, 255, 255}};
        cases.push_back(c);
    }
    {
        BmpCase c{"32 bit with alpha (version 5 header)",
                  {},
                  {0x80112233, 0xFF445566, 0x00778899, 0x01000000, 0xFEFFFFFF, 0x7F010203},
                  {}};
        c.layout.bitsPerPixel = 32;
        // A 124-byte header holds all four masks at offset 54; the alpha mask makes the decoder
        // report hasAlpha and keep each top byte, 0x80 for the first pixel.
        c.layout.infoSize = 124;
        c.layout.compression = 3;
        c.layout.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
        c.expected = {{0x11, 0x22, 0x33, 0x80}, {0x44, 0x55, 0x66, 0xFF}, {0x77, 0x88, 0x99, 0x00},
                      {0, 0, 0, 0x01},          {0xFF, 0xFF, 0xFF, 0xFE}, {0x01, 0x02, 0x03, 0x7F}};
        c.hasAlpha = true;
        cases.push_back(c);
    }
    {
        BmpCase c{"24 bit, version 4 header", {}, {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112}, {}};
        // A 108-byte header with compression 0; the zero masks written inside it must leave the
        // plain 24-bit reading unchanged.
        c.layout.infoSize = 108;
        c.expected = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}, {16, 17, 18}};
        cases.push_back(c);
    }
    return cases;
}

// Each case is built bottom-up and top-down, and both must decode to the same 3x2 picture.
TEST(BmpDecoder, DecodesEachDepthInBothRowOrders) {
    for (const BmpCase& c : BmpCases()) {
        for (const bool topDown : {false, true}) {
            BmpLayout layout = c.layout;
            layout.topDown = topDown;
            const auto image = platform::DecodeBmp(BuildBmp(layout, c.pixels));
            ASSERT_TRUE(image.has_value()) << c.name << (topDown ? " top-down" : " bottom-up");
            EXPECT_EQ(Describe(*image), Describe(3, 2, c.hasAlpha, c.expected))
                << c.name << (topDown ? " top-down" : " bottom-up");
        }
    }
}

// The core header's 3-byte palette entries change where the pixels start; index 1 selects the
// second entry.
TEST(BmpDecoder, ReadsTheOldCoreHeader) {
    BmpLayout layout;
    layout.infoSize = 12;
    layout.bitsPerPixel = 8;
    layout.palette = {{{1, 2, 3}}, {{250, 251, 252}}};
    const auto image = platform::DecodeBmp(BuildBmp(layout, {0, 1, 1, 1, 0, 0}));
    ASSERT_TRUE(image.has_value());
    const Rgba a{1, 2, 3}, b{250, 251, 252};
    EXPECT_EQ(Describe(*image), Describe(3, 2, false, {a, b, b, b, a, a}));
}

// Only one palette entry is declared; indices 1 and 255 fall past it and must decode as black
// rather than fail.
TEST(BmpDecoder, PaletteIndicesPastAShortPaletteAreBlack) {
    BmpLayout layout;
    layout.bitsPerPixel = 8;
    layout.palette = {{{9, 9, 9}}};
    const auto image = platform::DecodeBmp(BuildBmp(layout, {0, 1, 255, 0, 0, 0}));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(Describe(*image),
              Describe(3, 2, false, {{9, 9, 9}, {0, 0, 0}, {0, 0, 0}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}}));
}

TEST(BmpDecoder, EveryTruncationFails) {
    // Rows of four 8-bit pixels need no padding, so every byte cut is a pixel missing.
    BmpLayout layout;
    layout.width = 4;
    layout.bitsPerPixel = 8;
    layout.palette = {{{1, 1, 1}}, {{2, 2, 2}}};
    const Bytes whole = BuildBmp(layout, {0, 1, 0, 1, 1, 0, 1, 0});
    ASSERT_TRUE(platform::DecodeBmp(whole).has_value());
    // Every prefix, from 0 bytes to one byte short of the whole file, must be refused, including
    // cuts inside the headers and the palette.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(platform::DecodeBmp(cut).has_value()) << size << " bytes";
    }
}

TEST(BmpDecoder, CorruptHeadersFail) {
    struct Corruption {
        const char* name;
        std::size_t offset;
        std::uint32_t value;
        int width;  // the field's width in bytes
    };
    // Offsets are those BuildBmp writes: 18 width, 22 height, 28 bits a pixel, 30 compression, 10
    // pixel offset, 14 header size, 0 signature. A header size of 44 would end the header at 14 +
    // 44 = 58, past the pixels at 54. The 16384 columns have no bytes behind them in the file.
    const Corruption corruptions[] = {
        {"width 0", 18, 0, 4},
        {"negative width", 18, static_cast<std::uint32_t>(-3), 4},
        {"height 0", 22, 0, 4},
        {"too wide", 18, 20000, 4},
        {"too tall top-down", 22, static_cast<std::uint32_t>(-20000), 4},
        {"height INT_MIN", 22, 0x80000000u, 4},
        {"huge but within limits", 18, 16384, 4},
        {"7 bits a pixel", 28, 7, 2},
        {"0 bits a pixel", 28, 0, 2},
        {"run-length 8", 30, 1, 4},
        {"run-length 4", 30, 2, 4},
        {"bit fields on 24 bits", 30, 3, 4},
        {"pixels past the end", 10, 100000, 4},
        {"pixels at the start", 10, 0, 4},
        {"header size 0", 14, 0, 4},
        {"header size past the end", 14, 1000000, 4},
        {"header running into the pixels", 14, 44, 4},
        {"not BM", 0, 'B' | ('A' << 8), 2},
    };
    BmpLayout layout;
    // The default 24-bit 3x2 layout; each corruption changes one field of a copy of it.
    const Bytes valid = BuildBmp(layout, {1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(platform::DecodeBmp(valid).has_value());
    for (const Corruption& c : corruptions) {
        Bytes bytes = valid;
        if (c.width == 2) {
            Put16(bytes, c.offset, c.value);
        } else {
            Put32(bytes, c.offset, c.value);
        }
        EXPECT_FALSE(platform::DecodeBmp(bytes).has_value()) << c.name;
    }

    // Masks that do not describe channels.
    BmpLayout masked;
    masked.bitsPerPixel = 16;
    masked.compression = 3;
    // 0xF0F0 is not one run of bits, and all-zero masks describe no channel; both must be refused.
    masked.masks = {0xF0F0, 0x0F00, 0x000F, 0};
    EXPECT_FALSE(platform::DecodeBmp(BuildBmp(masked, {0, 0, 0, 0, 0, 0})).has_value()) << "split mask";
    masked.masks = {0, 0, 0, 0};
    EXPECT_FALSE(platform::DecodeBmp(BuildBmp(masked, {0, 0, 0, 0, 0, 0})).has_value()) << "no masks";

    // An 8-bit picture without room for its palette.
    BmpLayout paletteless;
    paletteless.bitsPerPixel = 8;
    EXPECT_FALSE(platform::DecodeBmp(BuildBmp(paletteless, {0, 0, 0, 0, 0, 0})).has_value()) << "no palette";
}

// --- PNG -----------------------------------------------------------------------------------

struct PngLayout {
    int width = 2;
    int height = 2;
    int colourType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<png_color> palette;
    std::vector<png_byte> transparency;  // palette alphas (tRNS)
};

// libpng write callback: appends each block to the Bytes vector registered as the io pointer.
void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// rows: packed as libpng expects for the colour type and depth (16-bit samples big-endian).
Bytes BuildPng(const PngLayout& layout, const std::vector<Bytes>& rows) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by a longjmp back to here; the partial output is dropped and an empty
    // vector returned, which the tests take as a build failure.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendToVector, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width), static_cast<png_uint_32>(layout.height),
                 layout.bitDepth, layout.colourType, layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!layout.palette.empty()) {
        png_set_PLTE(png, info, layout.palette.data(), static_cast<int>(layout.palette.size()));
    }
    if (!layout.transparency.empty()) {
        png_set_tRNS(png, info, layout.transparency.data(), static_cast<int>(layout.transparency.size()), nullptr);
    }
    png_write_info(png, info);
    std::vector<png_bytep> pointers;
    // The rows are copied because png_write_image takes non-const row pointers.
    std::vector<Bytes> copies = rows;
    for (Bytes& row : copies) {
        pointers.push_back(row.data());
    }
    // For an interlaced layout libpng writes the passes itself from these full rows.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Every colour type ends as 8-bit RGBA; hasAlpha is set only where the file carries alpha, from an
// alpha channel or a tRNS palette.
TEST(PngDecoder, ExpandsEveryColourTypeToRgba) {
    struct Case {
        const char* name;
        PngLayout layout;
        std::vector<Bytes> rows;
        std::vector<Rgba> expected;
        bool hasAlpha;
    };
    std::vector<Case> cases;
    cases.push_back({"rgb",
                     {},
                     {{1, 2, 3, 4, 5, 6}, {71, 108, 108, 255, 255, 255}},
                     {{1, 2, 3}, {4, 5, 6}, {71, 108, 108}, {255, 255, 255}},
                     false});
    {
        Case c{"rgba",
               {},
               {{1, 2, 3, 0, 4, 5, 6, 128}, {7, 8, 9, 255, 10, 11, 12, 1}},
               {{1, 2, 3, 0}, {4, 5, 6, 128}, {7, 8, 9, 255}, {10, 11, 12, 1}},
               true};
        c.layout.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
        cases.push_back(c);
    }
    {
        Case c{"grey", {}, {{0, 200}, {17, 255}}, {{0, 0, 0}, {200, 200, 200}, {17, 17, 17}, {255, 255, 255}}, false};
        c.layout.colourType = PNG_COLOR_TYPE_GRAY;
        cases.push_back(c);
    }
    {
        // One bit a pixel: 0x40 is the bits 0 1 and 0x80 the bits 1 0, giving black, white, white,
        // black.
        Case c{"grey 1 bit", {}, {{0x40}, {0x80}}, {{0, 0, 0}, {255, 255, 255}, {255, 255, 255}, {0, 0, 0}}, false};
        c.layout.colourType = PNG_COLOR_TYPE_GRAY;
        c.layout.bitDepth = 1;
        cases.push_back(c);
    }
    {
        // The 4-bit rows 0x01 and 0x21 hold indices 0, 1 and 2, 1; tRNS gives index 0 alpha 0, and
        // the others, having no entry, get 255.
        Case c{"palette 4 bit with transparency",
               {},
               {{0x01}, {0x21}},
               {{10, 20, 30, 0}, {40, 50, 60, 255}, {70, 80, 90, 255}, {40, 50, 60, 255}},
               true};
        c.layout.colourType = PNG_COLOR_TYPE_PALETTE;
        c.layout.bitDepth = 4;
        c.layout.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
        c.layout.transparency = {0};
        cases.push_back(c);
    }
    {
        // 16-bit samples come out as 8 bits, matching each sample's high byte: 0x1234 -> 0x12,
        // 0x0001 -> 0, 0x0100 -> 1.
        Case c{"rgb 16 bit",
               {},
               {{0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF, 0, 0, 0, 1, 0x80, 0}, {0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 3, 0}},
               {{0x12, 0xAB, 0xFF}, {0, 0, 0x80}, {0, 0, 0}, {1, 2, 3}},
               false};
        c.layout.bitDepth = 16;
        cases.push_back(c);
    }
    {
        Case c{"interlaced",
               {},
               {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}},
               {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}},
               false};
        c.layout.interlaced = true;
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        const Bytes file = BuildPng(c.layout, c.rows);
        // An empty file means libpng rejected the layout, so the decoder is never blamed for it.
        ASSERT_FALSE(file.empty()) << c.name;
        const auto image = platform::DecodePng(file);
        ASSERT_TRUE(image.has_value()) << c.name;
        EXPECT_EQ(Describe(*image), Describe(2, 2, c.hasAlpha, c.expected)) << c.name;
    }
}

TEST(PngDecoder, TruncatedCorruptAndOversizedFilesFail) {
    const Bytes whole = BuildPng({}, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}});
    ASSERT_TRUE(platform::DecodePng(whole).has_value());
    // Every prefix must fail, down to a partial signature.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(platform::DecodePng(cut).has_value()) << size << " bytes";
    }
    // A flipped byte in the picture data breaks its chunk's checksum.
    Bytes flipped = whole;
    // Finds the chunk type; its data begins 4 bytes later, so data + 6 is the third data byte, and
    // the chunk's CRC no longer matches.
    const std::size_t data = static_cast<std::size_t>(
        std::search(flipped.begin(), flipped.end(), std::begin("IDAT"), std::begin("IDAT") + 4) - flipped.begin());
    ASSERT_LT(data + 6, flipped.size());
    flipped[data + 6] ^= 0x55;
    EXPECT_FALSE(platform::DecodePng(flipped).has_value());

    // A valid 20000-column file, past the side bound, must still be refused.
    PngLayout wide;
    wide.width = 20000;
    wide.height = 1;
    wide.colourType = PNG_COLOR_TYPE_GRAY;
    EXPECT_FALSE(platform::DecodePng(BuildPng(wide, {Bytes(20000, 0)})).has_value());
}

// --- JPEG ------------------------------------------------------------------------------------

Bytes BuildJpeg(int width, int height, bool grey, const std::vector<std::uint8_t>& samples, bool progressive = false) {
    // jpeg_std_error's default handler ends the process on an error instead of returning; these
    // fixed inputs do not trigger one.
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer and sets size; the bytes are copied and the buffer is
    // freed with free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    // Quality 100 keeps the decoded colours within the 2- and 4-level tolerances the tests allow.
    jpeg_set_quality(&info, 100, TRUE);
    if (progressive) {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    const std::size_t rowSize = static_cast<std::size_t>(width) * static_cast<std::size_t>(info.input_components);
    while (info.next_scanline < info.image_height) {
        // samples must hold width * components bytes for every row; libjpeg only reads them
        // despite the cast.
        auto* row = const_cast<JSAMPLE*>(samples.data() + info.next_scanline * rowSize);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Two flat 8x8 blocks, red on the left and blue on the right.
Bytes TwoBlockJpeg() {
    // Flat 8x8 blocks line up with JPEG's 8x8 transform blocks, so each decodes close to its flat
    // colour.
    std::vector<std::uint8_t> samples;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool left = x < 8;
            samples.insert(samples.end(), {static_cast<std::uint8_t>(left ? 220 : 10), 30,
                                           static_cast<std::uint8_t>(left ? 20 : 200)});
        }
    }
    return BuildJpeg(16, 8, false, samples);
}

TEST(JpegDecoder, DecodesColourAndGreyPictures) {
    const auto colour = platform::DecodeJpeg(TwoBlockJpeg());
    ASSERT_TRUE(colour.has_value());
    EXPECT_EQ(colour->width, 16);
    EXPECT_EQ(colour->height, 8);
    EXPECT_FALSE(colour->hasAlpha);
    // Pixels in row 4, at columns 2 and 13, well inside each block; their offset is (4 * 16 + x) *
    // 4 bytes.
    for (const auto& [x, expected] : {std::pair{2, Rgba{220, 30, 20}}, std::pair{13, Rgba{10, 30, 200}}}) {
        const std::uint8_t* pixel = colour->rgba.data() + (4 * 16 + x) * 4;
        EXPECT_NEAR(pixel[0], expected.r, 4) << x;
        EXPECT_NEAR(pixel[1], expected.g, 4) << x;
        EXPECT_NEAR(pixel[2], expected.b, 4) << x;
        EXPECT_EQ(pixel[3], 255);
    }

    // A grey JPEG must expand to equal red, green and blue.
    const auto grey = platform::DecodeJpeg(BuildJpeg(8, 8, true, std::vector<std::uint8_t>(64, 90)));
    ASSERT_TRUE(grey.has_value());
    EXPECT_NEAR(grey->rgba[0], 90, 2);
    EXPECT_EQ(grey->rgba[0], grey->rgba[1]);
    EXPECT_EQ(grey->rgba[0], grey->rgba[2]);
}

TEST(JpegDecoder, TruncatedAndCorruptFilesFail) {
    const Bytes whole = TwoBlockJpeg();
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(platform::DecodeJpeg(cut).has_value()) << size << " bytes";
    }
    // The frame header's width set to 0.
    Bytes zeroWidth = whole;
    // Finds the baseline frame header FF C0; after the marker come a 2-byte length and a precision
    // byte, then the height at +5, +6 and the width at +7, +8.
    for (std::size_t i = 0; i + 8 < zeroWidth.size(); ++i) {
        if (zeroWidth[i] == 0xFF && zeroWidth[i + 1] == 0xC0) {
            zeroWidth[i + 7] = 0;
            zeroWidth[i + 8] = 0;
            break;
        }
    }
    EXPECT_FALSE(platform::DecodeJpeg(zeroWidth).has_value());
}

// --- pictures claiming huge sizes ------------------------------------------------------------

// A copy whose frame header (baseline or progressive) declares another size; the scans
// stay those of the small picture.
Bytes WithJpegSize(Bytes jpeg, int width, int height) {
    // Baseline (C0) and progressive (C2) frame headers both store height and width big-endian at
    // the same offsets after the marker.
    for (std::size_t i = 0; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(height);
            jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(width);
            return jpeg;
        }
    }
    // Fails the test when no frame header is found instead of quietly handing back the unchanged
    // file.
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

// A valid black-and-white PNG: a zlib stream of one repeated row, a few kilobytes for
// any size.
Bytes BlankPng(int width, int height) {
    PngLayout layout;
    layout.width = width;
    layout.height = height;
    layout.colourType = PNG_COLOR_TYPE_GRAY;
    layout.bitDepth = 1;
    // Each row is (width + 7) / 8 zero bytes at 1 bit a pixel.
    return BuildPng(layout, std::vector<Bytes>(static_cast<std::size_t>(height),
                                               Bytes(static_cast<std::size_t>(width + 7) / 8, 0)));
}

// A valid 1-bit bitmap, all black: what it holds it must store, 2 MB for 4097 x 4097.
Bytes BlankBmp(int width, int height) {
    // Starts from the default 3x2 1-bit file and patches its size, so the headers stay consistent
    // with each other.
    BmpLayout layout;
    layout.bitsPerPixel = 1;
    layout.palette = {{0, 0, 0}, {255, 255, 255}};
    Bytes bmp = BuildBmp(layout, std::vector<std::uint32_t>(6, 0));
    // Pixel data starts after the 14- and 40-byte headers and two 4-byte palette entries.
    const std::size_t pixelOffset = 14 + 40 + 8;
    // 1-bit rows are padded to 32 bits: 4097 columns take (4097 + 31) / 32 * 4 = 516 bytes, and
    // 4097 rows about 2 MB.
    const std::size_t stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
    // The file really holds all its rows, so a refusal can only come from the declared size.
    bmp.resize(pixelOffset + stride * static_cast<std::size_t>(height), 0);
    Put32(bmp, 18, static_cast<std::uint32_t>(width));
    Put32(bmp, 22, static_cast<std::uint32_t>(height));
    return bmp;
}

// Each file is small yet declares a picture past the bound or is cut short, and the decoder must
// refuse it without building a picture of the declared size.
TEST(HugePictures, AreRefusedBeforeTheyAreBuilt) {
    Bytes smallProgressive = BuildJpeg(16, 16, false, std::vector<std::uint8_t>(16 * 16 * 3, 90), true);
    // The unaltered small files decode, so each refusal below is caused by the size alone.
    ASSERT_TRUE(platform::DecodeImage(smallProgressive).has_value());
    const int side = 4096;
    // 4096 x 4096 is allowed; one more column is not.
    ASSERT_TRUE(platform::IsBuildableSize(side, side));
    ASSERT_FALSE(platform::IsBuildableSize(side + 1, side));
    ASSERT_TRUE(platform::DecodeImage(BlankBmp(16, 16)).has_value());
    ASSERT_TRUE(platform::DecodeImage(BlankPng(16, 16)).has_value());

    const std::pair<const char*, Bytes> cases[] = {
        {"valid PNG of 16384 x 16384", BlankPng(16384, 16384)},
        {"valid PNG one row past the pixel bound", BlankPng(side, side + 1)},
        {"valid bitmap past the pixel bound", BlankBmp(side + 1, side + 1)},
        {"progressive JPEG declaring 16384 x 16384", WithJpegSize(smallProgressive, 16384, 16384)},
        // Within the bounds, but cut short: refused at the first missing scan.
        {"progressive JPEG declaring 4096 x 4096", WithJpegSize(smallProgressive, side, side)},
    };
    for (const auto& [name, file] : cases) {
        // Keeps the files under 3 MB, so the refusals come from the declared size, not from the
        // file's size.
        EXPECT_LT(file.size(), 3'000'000u) << name;
        EXPECT_FALSE(platform::DecodeImage(file).has_value()) << name;
    }
}

// --- choosing the decoder, and LoadGraphic -------------------------------------------------

TEST(ImageDecoder, PicksTheDecoderByContent) {
    BmpLayout bmp;
    const Bytes files[] = {BuildBmp(bmp, {1, 2, 3, 4, 5, 6}), BuildPng({}, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}),
                           TwoBlockJpeg()};
    // The widths differ by format (3, 2, 16), so a file decoded by the wrong decoder would show.
    const int widths[] = {3, 2, 16};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto image = platform::DecodeImage(files[i]);
        ASSERT_TRUE(image.has_value()) << i;
        EXPECT_EQ(image->width, widths[i]);
    }
    // Empty input, a single B, a GIF signature and 64 bytes of 0xFF must all be refused.
    for (const Bytes& junk : {Bytes{}, Bytes{'B'}, Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0}, Bytes(64, 0xFF)}) {
        EXPECT_FALSE(platform::DecodeImage(junk).has_value());
    }
}

// Damaged files either fail or give a picture whose size and pixels agree; run under the
// address sanitizer this also shows that no decoder reads outside the file.
TEST(ImageDecoder, DamagedFilesFailOrDecodeConsistently) {
    // The four originals are a palette bitmap, a masked 32-bit bitmap with alpha, a palette PNG
    // with tRNS and a JPEG.
    BmpLayout palette;
    palette.bitsPerPixel = 4;
    palette.palette = {{{1, 2, 3}}, {{4, 5, 6}}, {{7, 8, 9}}};
    BmpLayout masked;
    masked.bitsPerPixel = 32;
    masked.infoSize = 124;
    masked.compression = 3;
    masked.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    PngLayout indexed;
    indexed.colourType = PNG_COLOR_TYPE_PALETTE;
    indexed.bitDepth = 4;
    indexed.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    indexed.transparency = {0};
    const Bytes originals[] = {BuildBmp(palette, {0, 1, 2, 2, 1, 0}), BuildBmp(masked, {1, 2, 3, 4, 5, 6}),
                               BuildPng(indexed, {{0x01}, {0x21}}), TwoBlockJpeg()};
    // A fixed seed makes every run damage the same bytes, so a failure can be reproduced.
    std::mt19937 random(20240601);
    int decoded = 0;
    for (const Bytes& original : originals) {
        for (int round = 0; round < 400; ++round) {
            Bytes damaged = original;
            // One to four random bytes get random values, 400 times for each original.
            const int flips = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < flips; ++i) {
                damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
            }
            const auto image = platform::DecodeImage(damaged);
            if (!image) {
                continue;
            }
            ++decoded;
            // Whatever decodes must be non-empty, within the side bound, and hold exactly width *
            // height * 4 bytes.
            ASSERT_GT(image->width, 0);
            ASSERT_GT(image->height, 0);
            ASSERT_LE(image->width, platform::MaxImageSide);
            ASSERT_LE(image->height, platform::MaxImageSide);
            ASSERT_EQ(image->rgba.size(),
                      static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height) * 4);
        }
    }
    EXPECT_GT(decoded, 0);  // some damage is harmless (pixel bytes), so the check above ran
}

// An 8x8 back screen for each test; the scratch directory holds written files for the test's
// lifetime.
class LoadGraphicFromFiles : public ::testing::Test {
protected:
    void SetUp() override { platform::InitGraphics(8, 8); }
    void TearDown() override { platform::ShutdownGraphics(); }

    // Writes contents under the scratch directory and turns the host path into a Z: path with
    // backslashes, the form in which LoadGraphic is given paths here.
    std::string WindowsPath(const std::string& name, const Bytes& contents) {
        const std::string host =
            scratch.Write(name, std::string_view(reinterpret_cast<const char*>(contents.data()), contents.size()));
        std::string path = "Z:" + host;
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }

    ScratchDir scratch;
};

TEST_F(LoadGraphicFromFiles, LoadsByContentWhateverTheName) {
    // The key must be set before loading, since a picture's transparency is fixed at load time.
    SetTransparentColor(71, 108, 108);
    // PNG bytes under a bitmap's name.
    const std::string path =
        WindowsPath("imagedat/sheet.bmp", BuildPng({}, {{71, 108, 108, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}));
    const int handle = LoadGraphic(path.c_str(), 0);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(platform::inspect::GraphicWidth(handle), 2);
    // Pixel (1, 1) is 10, 11, 12 in the PNG rows and is stored packed as MakeColor packs it.
    EXPECT_EQ(platform::inspect::ReadPixel(handle, 1, 1), static_cast<int>(MakeColor(10, 11, 12)));
    // A white fill first, so a skipped key pixel reads 0xFFFF.
    DrawRectangle(0, 0, 8, 8, 0xFFFF, 1);
    DrawGraphic(0, 0, handle, 1);
    EXPECT_EQ(platform::inspect::ReadPixel(BackScreen, 0, 0), 0xFFFF);  // the key colour was skipped
    EXPECT_EQ(platform::inspect::ReadPixel(BackScreen, 1, 0), static_cast<int>(MakeColor(4, 5, 6)));
}

#if ADDRESS_SPACE_CAN_BE_LIMITED
// Run in a child: limits the address space to what is in use and a little more, then
// loads the picture and creates one as large. 0 when both fail cleanly, the load telling
// that the memory was what failed.
int LoadWithLittleMemory(const std::string& path) {
    // Room for the file and a little more, not for 32 MB of pixels or more.
    if (!LimitAddressSpaceToInUsePlus(std::size_t{4} << 20)) {
        // Exit codes: 2 when the limit cannot be set, 1 when the load did not fail or did not
        // blame memory, 4 when the large creation succeeded anyway.
        return 2;
    }
    if (LoadGraphic(path.c_str(), 0) != -1 || !platform::LastLoadLackedMemory()) {
        return 1;
    }
    // A 4096 x 4096 RGB565 picture needs 32 MB, more than the limit leaves, so CreateGraphic must
    // fail as well.
    return CreateGraphic(4096, 4096, 0) == -1 ? 0 : 4;
}
#endif

// Memory that cannot be had, for a picture within the bounds: the load fails, the
// program goes on.
TEST_F(LoadGraphicFromFiles, OutOfMemoryIsAFailedLoad) {
#if !ADDRESS_SPACE_CAN_BE_LIMITED
    GTEST_SKIP() << "an address-space limit cannot be set under a sanitizer";
#else
    // A 4096 x 4096 blank PNG takes a few kilobytes yet lies within the size bound, so only memory
    // can stop it.
    const std::string path = WindowsPath("imagedat/large.png", BlankPng(4096, 4096));
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // The threadsafe style runs the child as a fresh process of the test binary, so the limit
    // binds only the child; the previous style is restored afterwards.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child ends without its destructors: its own scratch folder goes first.
    EXPECT_EXIT(
        {
            const int code = LoadWithLittleMemory(path);
            std::error_code ignored;
            std::filesystem::remove_all(scratch.path(), ignored);
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
#endif
}

TEST_F(LoadGraphicFromFiles, MissingAndBrokenFilesFailWithoutAHandle) {
    Bytes truncated = TwoBlockJpeg();
    truncated.resize(truncated.size() / 2);
    // An empty file, a JPEG cut in half, five text bytes and a path with no file behind it.
    const std::string paths[] = {WindowsPath("dat/empty.png", {}), WindowsPath("dat/broken.jpg", truncated),
                                 WindowsPath("dat/text.bmp", {'h', 'e', 'l', 'l', 'o'}),
                                 "Z:" + scratch.path().string() + "\\missing.bmp"};
    for (const std::string& path : paths) {
        EXPECT_EQ(LoadGraphic(path.c_str(), 0), -1) << path;
        EXPECT_FALSE(platform::LastLoadLackedMemory()) << path;  // the file failed, not the memory
    }
    // A null path fails too, and no case leaves a picture behind.
    EXPECT_EQ(LoadGraphic(nullptr, 0), -1);
    EXPECT_EQ(platform::inspect::LiveGraphicCount(), 0);
}

}  // namespace

namespace {

// WritePngRgb565 widens each 5-bit or 6-bit channel to 8 bits: 0x8410 has red 16, green 32 and
// blue 16, giving 132, 130, 132.
TEST(PngCapture, WritesAnRgb565FrameAsEightBitRgb) {
    ScratchDir scratch;
    // Two rows of three pixels, the rows four pixels apart.
    const std::uint16_t pixels[] = {0xFFFF, 0x0000, 0xF800, 0xDEAD, 0x07E0, 0x001F, 0x8410, 0xBEEF};
    // A 3x2 view with rows 4 pixels apart: 0xDEAD and 0xBEEF sit in the padding and must not
    // appear in the file.
    const platform::FrameView frame{pixels, 3, 2, 4};
    const std::string path = (scratch.path() / "frame.png").string();
    const char* why = nullptr;
    ASSERT_EQ(platform::WritePngRgb565(path, frame, why), platform::PngCapture::Written);

    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    Bytes bytes;
    // Reads the whole file so it can be decoded with the PNG decoder tested above.
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        bytes.push_back(static_cast<std::uint8_t>(c));
    }
    std::fclose(file);
    const auto image = platform::DecodePng(bytes);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(
        Describe(*image),
        Describe(3, 2, false, {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {132, 130, 132}}));

    // A folder that does not exist, a null pixel pointer and a width greater than the stride are
    // each refused with NotWritten.
    EXPECT_EQ(platform::WritePngRgb565((scratch.path() / "no-such-folder" / "frame.png").string(), frame, why),
              platform::PngCapture::NotWritten);
    EXPECT_EQ(platform::WritePngRgb565(path, platform::FrameView{nullptr, 3, 2, 4}, why),
              platform::PngCapture::NotWritten);
    EXPECT_EQ(platform::WritePngRgb565(path, platform::FrameView{pixels, 5, 1, 4}, why),
              platform::PngCapture::NotWritten);
}

}  // namespace
