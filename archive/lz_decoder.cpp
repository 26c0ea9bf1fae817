#include "archive/lz_decoder.h"

#include <cstring>

namespace {

constexpr std::uint64_t Ones = 0x0101010101010101ull;

// Flags the bytes of value that are zero; the lowest flag is always exact.
inline std::uint64_t ZeroBytes(std::uint64_t value) { return (value - Ones) & ~value & (Ones << 7); }

// Copies length bytes from distance back. Short distances double the block each round, so
// no single copy ever overlaps its own source and the bytes equal a byte-by-byte copy.
inline void CopyMatch(std::uint8_t* out, std::uint32_t distance, std::uint32_t length) {
    if (distance >= length) {
        std::memcpy(out, out - distance, length);
        return;
    }
    std::uint32_t block = distance;
    while (block < length) {
        std::memcpy(out, out - block, block);
        out += block;
        length -= block;
        block *= 2;
    }
    std::memcpy(out, out - block, length);
}

}  // namespace

bool ReadLzToken(const std::uint8_t*& in, const std::uint8_t* inEnd, std::uint8_t escape, std::uint32_t& length,
                 std::uint32_t& distance) {
    if (inEnd - in < 2) return false;
    const std::uint8_t c = in[1];
    in += 2;
    if (c == escape) {
        length = 0;
        return true;
    }
    const std::uint32_t code = c > escape ? c - 1u : c;
    length = code >> 3;
    if ((code & 4) != 0) {
        if (in == inEnd) return false;
        length |= std::uint32_t{*in++} << 5;
    }
    length += 4;
    const std::uint32_t width = code & 3;
    if (width == 3 || inEnd - in < static_cast<std::ptrdiff_t>(width + 1)) return false;
    distance = in[0];
    if (width >= 1) distance |= std::uint32_t{in[1]} << 8;
    if (width == 2) distance |= std::uint32_t{in[2]} << 16;
    distance += 1;
    in += width + 1;
    return true;
}

std::uint32_t DecodeLz(const void* stream, std::uint32_t streamLength, void* output, std::uint32_t outputCapacity,
                       LzDecodeOutcome* outcome) {
    LzDecodeOutcome result{0, false};
    if (streamLength < sizeof(CLzHeader)) {
        if (outcome != nullptr) *outcome = result;
        return 0;
    }
    CLzHeader header;
    std::memcpy(&header, stream, sizeof header);
    if (output == nullptr) {
        if (outcome != nullptr)
            *outcome = {0, header.encodedSize >= sizeof header && header.encodedSize <= streamLength};
        return header.decodedSize;
    }

    // A stream whose encodedSize disagrees with the bytes at hand is decoded as far as
    // those bytes go, and reported as damaged.
    const bool sizeFits = header.encodedSize >= sizeof header && header.encodedSize <= streamLength;
    const std::uint32_t streamEnd = !sizeFits && header.encodedSize < sizeof header ? sizeof header
                                    : sizeFits                                      ? header.encodedSize
                                                                                    : streamLength;
    const auto* in = static_cast<const std::uint8_t*>(stream) + sizeof header;
    const std::uint8_t* const inEnd = static_cast<const std::uint8_t*>(stream) + streamEnd;
    auto* const outStart = static_cast<std::uint8_t*>(output);
    std::uint8_t* out = outStart;
    std::uint8_t* const outEnd = outStart + outputCapacity;
    const std::uint8_t escape = header.escape;
    bool broken = !sizeFits;

    const std::uint64_t escapes = escape * Ones;
    while (in < inEnd) {
        if (inEnd - in >= 8 && outEnd - out >= 8) {
            // Eight literals at a time while there is room; the bytes past an escape are
            // written too but overwritten by what follows.
            std::uint64_t eight;
            std::memcpy(&eight, in, 8);
            std::memcpy(out, &eight, 8);
            const std::uint64_t found = ZeroBytes(eight ^ escapes);
            if (found == 0) {
                in += 8;
                out += 8;
                continue;
            }
            const auto literals = static_cast<unsigned>(__builtin_ctzll(found)) / 8;
            in += literals;
            out += literals;
        } else if (*in != escape) {
            if (out == outEnd) {
                broken = true;
                break;
            }
            *out++ = *in++;
            continue;
        }
        std::uint32_t length;
        std::uint32_t distance;
        if (inEnd - in >= 7) {
            // Room for the longest match token and a 4-byte load: no branch per field.
            const std::uint8_t c = in[1];
            if (c == escape) {
                if (out == outEnd) {
                    broken = true;
                    break;
                }
                *out++ = escape;
                in += 2;
                continue;
            }
            const std::uint32_t code = c - (c > escape ? 1u : 0u);
            const std::uint32_t hasLengthByte = (code >> 2) & 1;
            length = ((code >> 3) | ((std::uint32_t{in[2]} << 5) & (0u - hasLengthByte))) + 4;
            const std::uint32_t width = code & 3;
            if (width == 3) {
                broken = true;
                break;
            }
            const std::uint8_t* distanceBytes = in + 2 + hasLengthByte;
            std::uint32_t raw;
            std::memcpy(&raw, distanceBytes, 4);
            distance = (raw & (0xFFFFFFu >> (8 * (2 - width)))) + 1;
            in = distanceBytes + width + 1;
        } else if (!ReadLzToken(in, inEnd, escape, length, distance)) {
            broken = true;
            break;
        } else if (length == 0) {
            if (out == outEnd) {
                broken = true;
                break;
            }
            *out++ = escape;  // an escaped escape
            continue;
        }
        const auto room = static_cast<std::uint32_t>(outEnd - out);
        if (distance > static_cast<std::uint32_t>(out - outStart) || length > room) {
            broken = true;
            break;
        }
        if (distance >= 16 && room - length >= 16) {
            for (std::uint32_t i = 0; i < length; i += 16) std::memcpy(out + i, out + i - distance, 16);
        } else if (distance >= 8 && room - length >= 8) {
            // Eight bytes a time: each chunk's source was complete before it is read.
            for (std::uint32_t i = 0; i < length; i += 8) std::memcpy(out + i, out + i - distance, 8);
        } else {
            CopyMatch(out, distance, length);
        }
        out += length;
    }

    result.produced = static_cast<std::uint32_t>(out - outStart);
    result.wellFormed = !broken && result.produced == header.decodedSize;
    if (outcome != nullptr) *outcome = result;
    return header.decodedSize;
}
