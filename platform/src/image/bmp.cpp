// Windows bitmap decoder: core, info and later headers; 1, 4, 8, 16, 24 and 32 bits a
// pixel; uncompressed or with bit-field masks. Run-length compressed files are refused.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "image/decode.h"

namespace platform {
namespace {

// Only these codes get through DecodeBmp. The two bit-field codes are accepted only at 16 or 32
// bits a pixel.
constexpr std::uint32_t CompressionRgb = 0;
constexpr std::uint32_t CompressionBitFields = 3;
constexpr std::uint32_t CompressionAlphaBitFields = 6;

// Reads little-endian values from the file. Has compares count against the room left after offset
// rather than adding the two, so a huge value cannot wrap around and pass.
class Bytes {
public:
    explicit Bytes(std::span<const std::uint8_t> data) : data_(data) {}
    bool Has(std::size_t offset, std::size_t count) const {
        return offset <= data_.size() && count <= data_.size() - offset;
    }
    // Callers check the range with Has first.
    std::uint16_t U16(std::size_t at) const { return static_cast<std::uint16_t>(data_[at] | (data_[at + 1] << 8)); }
    std::uint32_t U32(std::size_t at) const {
        return static_cast<std::uint32_t>(data_[at]) | (static_cast<std::uint32_t>(data_[at + 1]) << 8) |
               (static_cast<std::uint32_t>(data_[at + 2]) << 16) | (static_cast<std::uint32_t>(data_[at + 3]) << 24);
    }
    // Reads the same bits as two's complement, so 0xFFFFFF9C is -100. A negative height marks a
    // top-down bitmap.
    std::int32_t S32(std::size_t at) const { return static_cast<std::int32_t>(U32(at)); }
    const std::uint8_t* At(std::size_t at) const { return data_.data() + at; }
    std::size_t Size() const { return data_.size(); }

private:
    std::span<const std::uint8_t> data_;
};

// One colour channel described by a bit mask, scaled to 8 bits on extraction.
class Channel {
public:
    Channel() = default;
    // A mask whose bits are not contiguous cannot describe a channel.
    static std::optional<Channel> FromMask(std::uint32_t mask) {
        Channel channel;
        // A zero mask means the channel is absent, not that the file is bad. Extract then gives 0.
        if (mask == 0) {
            return channel;
        }
        channel.shift_ = std::countr_zero(mask);
        const std::uint32_t bits = mask >> channel.shift_;
        // A contiguous mask, once shifted down, has the form 2^n-1, and adding one clears all its
        // bits. 0x03E0 gives 0x1F, and 0x1F & 0x20 is 0. 0x0500 gives 0b101, and 0b101 & 0b110 is
        // not 0, so that mask is refused.
        if ((bits & (bits + 1)) != 0) {
            return std::nullopt;
        }
        channel.mask_ = mask;
        channel.max_ = bits;
        return channel;
    }
    bool Present() const { return mask_ != 0; }
    std::uint8_t Extract(std::uint32_t pixel) const {
        if (mask_ == 0) {
            return 0;
        }
        const std::uint64_t value = (pixel & mask_) >> shift_;
        // Scales 0..max to 0..255, rounded to nearest. For a 5-bit value, 16 gives (4080 + 15) /
        // 31 = 132 and 31 gives 255. The 64-bit product cannot overflow.
        return static_cast<std::uint8_t>((value * 255 + max_ / 2) / max_);
    }

private:
    std::uint32_t mask_ = 0;
    int shift_ = 0;
    std::uint64_t max_ = 1;
};

// Holds what DecodeBmp needs from either header form. The defaults stand in for what a core header
// lacks: compression, colour count and masks.
struct Header {
    std::int64_t width = 0;
    std::int64_t height = 0;  // negative: rows stored top to bottom
    int bitsPerPixel = 0;
    std::uint32_t compression = CompressionRgb;
    std::uint32_t coloursUsed = 0;
    std::size_t paletteOffset = 0;
    int paletteEntrySize = 4;
    std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    bool hasMasks = false;
};

std::optional<Header> ReadHeader(const Bytes& bytes) {
    // These 18 bytes cover the signature, the pixel-data offset at 10 and the header size at 14.
    if (!bytes.Has(0, 18) || bytes.At(0)[0] != 'B' || bytes.At(0)[1] != 'M') {
        return std::nullopt;
    }
    const std::uint32_t infoSize = bytes.U32(14);
    Header header;
    // A 12-byte core header has unsigned 16-bit sides and 3-byte palette entries. The planes field
    // at 22 is skipped.
    if (infoSize == 12) {
        if (!bytes.Has(14, 12)) {
            return std::nullopt;
        }
        header.width = bytes.U16(18);
        header.height = bytes.U16(20);
        header.bitsPerPixel = bytes.U16(24);
        header.paletteOffset = 14 + 12;
        header.paletteEntrySize = 3;
        return header;
    }
    // The whole declared header must be in the file, so every field read below is in range, masks
    // included.
    if (infoSize < 40 || infoSize > 1024 || !bytes.Has(14, infoSize)) {
        return std::nullopt;
    }
    header.width = bytes.S32(18);
    header.height = bytes.S32(22);
    header.bitsPerPixel = bytes.U16(28);
    header.compression = bytes.U32(30);
    header.coloursUsed = bytes.U32(46);
    header.paletteOffset = 14 + infoSize;
    if (header.compression == CompressionBitFields || header.compression == CompressionAlphaBitFields) {
        header.hasMasks = true;
        const std::size_t maskOffset = 14 + 40;
        if (infoSize == 40) {
            // The masks follow the short header, ahead of any palette.
            const std::size_t maskCount = header.compression == CompressionAlphaBitFields ? 4 : 3;
            if (!bytes.Has(maskOffset, 4 * maskCount)) {
                return std::nullopt;
            }
            for (std::size_t i = 0; i < maskCount; ++i) {
                header.masks[i] = bytes.U32(maskOffset + 4 * i);
            }
            header.paletteOffset += 4 * maskCount;
        } else if (infoSize >= 52) {
            const std::size_t maskCount = infoSize >= 56 ? 4 : 3;
            for (std::size_t i = 0; i < maskCount; ++i) {
                header.masks[i] = bytes.U32(maskOffset + 4 * i);
            }
        } else {
            return std::nullopt;
        }
    }
    return header;
}

std::vector<std::array<std::uint8_t, 3>> ReadPalette(const Bytes& bytes, const Header& header,
                                                     std::size_t pixelOffset) {
    std::vector<std::array<std::uint8_t, 3>> palette;
    if (header.bitsPerPixel > 8) {
        return palette;
    }
    // bitsPerPixel is 1, 4 or 8 here. A colour count larger than 2^bpp is ignored.
    std::size_t count = std::size_t{1} << header.bitsPerPixel;
    if (header.coloursUsed != 0 && header.coloursUsed < count) {
        count = header.coloursUsed;
    }
    // Entries that would overlap the pixels or lie past the file are not there.
    const std::size_t end = std::min(pixelOffset, bytes.Size());
    const std::size_t entrySize = static_cast<std::size_t>(header.paletteEntrySize);
    // For example, 8 bits, no colour count and 64 bytes of 4-byte entries before the pixels give
    // 16 entries, not 256.
    const std::size_t available = end > header.paletteOffset ? (end - header.paletteOffset) / entrySize : 0;
    count = std::min(count, available);
    palette.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = bytes.At(header.paletteOffset + i * entrySize);
        // Entries are stored blue, green, red, with a reserved fourth byte when the entry size is
        // 4.
        palette.push_back({entry[2], entry[1], entry[0]});
    }
    return palette;
}

}  // namespace

std::optional<DecodedImage> DecodeBmp(std::span<const std::uint8_t> file) {
    const Bytes bytes(file);
    const std::optional<Header> parsed = ReadHeader(bytes);
    if (!parsed) {
        return std::nullopt;
    }
    const Header& header = *parsed;
    const std::int64_t width = header.width;
    const std::int64_t height = header.height < 0 ? -header.height : header.height;
    const bool topDown = header.height < 0;
    // Zero or negative widths and oversize pictures are refused here, before anything is
    // allocated.
    if (!IsBuildableSize(width, height)) {
        return std::nullopt;
    }
    const int bpp = header.bitsPerPixel;
    const bool depthKnown = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
    if (!depthKnown) {
        return std::nullopt;
    }
    // Run-length and other codes are refused here, since hasMasks is set only for the two
    // bit-field codes.
    if (header.compression != CompressionRgb && !(header.hasMasks && (bpp == 16 || bpp == 32))) {
        return std::nullopt;
    }

    std::uint32_t masks[4] = {header.masks[0], header.masks[1], header.masks[2], header.masks[3]};
    // 16 bits with no masks means 5-5-5 with the top bit unused. 32 bits with no masks keeps zero
    // masks and is read byte by byte below.
    if (!header.hasMasks && bpp == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
        masks[3] = 0;
    }
    Channel channels[4];
    // Every mask is checked, so one non-contiguous mask fails the file.
    for (int i = 0; i < 4; ++i) {
        const std::optional<Channel> channel = Channel::FromMask(masks[i]);
        if (!channel) {
            return std::nullopt;
        }
        channels[i] = *channel;
    }
    const bool maskedPixels = bpp == 16 || (bpp == 32 && header.hasMasks);
    // Masked pixels need at least one colour channel, so an alpha mask alone is refused.
    if (maskedPixels && !(channels[0].Present() || channels[1].Present() || channels[2].Present())) {
        return std::nullopt;
    }

    // Rows are padded to 4 bytes, but the last row need only hold its own bytes. Width 3 at 24
    // bits gives rowBits 72, stride 12 and rowBytes 9. With sides of at most 16384, these sums
    // stay far inside 64 bits.
    const std::uint64_t rowBits = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bpp);
    const std::uint64_t stride = (rowBits + 31) / 32 * 4;
    const std::uint64_t rowBytes = (rowBits + 7) / 8;
    const std::uint64_t pixelOffset = bytes.Has(10, 4) ? bytes.U32(10) : file.size();
    const std::uint64_t needed = pixelOffset + stride * static_cast<std::uint64_t>(height - 1) + rowBytes;
    // Pixels may not start inside the header, the masks or the palette, and every row must end
    // within the file. So the loop below reads no byte past the buffer.
    if (pixelOffset < header.paletteOffset || needed > file.size()) {
        return std::nullopt;
    }
    const auto palette = ReadPalette(bytes, header, static_cast<std::size_t>(pixelOffset));
    // A palette depth with no entries left is refused rather than drawn all black.
    if (bpp <= 8 && palette.empty()) {
        return std::nullopt;
    }

    DecodedImage image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.hasAlpha = maskedPixels && channels[3].Present();
    image.rgba.resize(static_cast<std::size_t>(width * height) * 4);

    for (std::int64_t row = 0; row < height; ++row) {
        // Unless the height was negative, the file's first row is the picture's bottom row.
        const std::int64_t fileRow = topDown ? row : height - 1 - row;
        const std::uint8_t* src =
            bytes.At(static_cast<std::size_t>(pixelOffset + stride * static_cast<std::uint64_t>(fileRow)));
        std::uint8_t* dst = image.rgba.data() + static_cast<std::size_t>(row * width) * 4;
        for (std::int64_t x = 0; x < width; ++x, dst += 4) {
            dst[3] = 255;
            if (bpp <= 8) {
                const std::uint64_t bit = static_cast<std::uint64_t>(x) * static_cast<std::uint64_t>(bpp);
                const unsigned byte = src[bit / 8];
                // Pixels are packed from the high bits down. At 4 bits, x = 2 is bit 8, which is
                // byte 1 with shift 4, the high nibble. x = 3 has shift 0, the low nibble.
                const unsigned index = (byte >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                if (index < palette.size()) {
                    std::memcpy(dst, palette[index].data(), 3);
                } else {
                    dst[0] = dst[1] = dst[2] = 0;  // an index past a short palette: black
                }
            } else if (bpp == 24) {
                const std::uint8_t* p = src + x * 3;
                dst[0] = p[2];
                dst[1] = p[1];
                dst[2] = p[0];
            } else if (bpp == 32 && !header.hasMasks) {
                const std::uint8_t* p = src + x * 4;
                dst[0] = p[2];
                dst[1] = p[1];
                dst[2] = p[0];
            } else {
                const std::uint8_t* p = src + x * (bpp / 8);
                // Masked values are little-endian: two bytes at 16 bits, and four at 32 bits, read
                // through Bytes by their offset from the file's start.
                const std::uint32_t value = bpp == 16 ? static_cast<std::uint32_t>(p[0] | (p[1] << 8))
                                                      : bytes.U32(static_cast<std::size_t>(p - bytes.At(0)));
                dst[0] = channels[0].Extract(value);
                dst[1] = channels[1].Extract(value);
                dst[2] = channels[2].Extract(value);
                if (image.hasAlpha) {
                    dst[3] = channels[3].Extract(value);
                }
            }
        }
    }
    return image;
}

}  // namespace platform
