// The LZ encoder for packed archive entries: hash chains with lazy matching, writing the
// stream that the archive reader's decoder takes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace dxapack {

struct LzEncoderSettings {
    int chainDepth = 64;         // candidates tried per position; more packs tighter, slower
    int goodEnoughLength = 258;  // stop searching once a match is this long
};

// The whole stream: its 9-byte header, then the tokens.
std::vector<std::uint8_t> EncodeLz(std::span<const std::uint8_t> input, const LzEncoderSettings& settings = {});

}  // namespace dxapack
