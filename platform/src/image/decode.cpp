/*
 * Picks a decoder by the file's first bytes: "BM", the PNG signature, or FF D8. Each decoder
 * checks its full signature again.
 */
#include "image/decode.h"

namespace platform {

std::optional<DecodedImage> DecodeImage(std::span<const std::uint8_t> file) {
    if (file.size() >= 2 && file[0] == 'B' && file[1] == 'M') {
        return DecodeBmp(file);
    }
    if (file.size() >= 8 && file[0] == 0x89 && file[1] == 'P' && file[2] == 'N' && file[3] == 'G') {
        return DecodePng(file);
    }
    if (file.size() >= 3 && file[0] == 0xFF && file[1] == 0xD8) {
        return DecodeJpeg(file);
    }
    return std::nullopt;
}

}  // namespace platform
