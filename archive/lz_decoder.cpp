#include "archive/lz_decoder.h"

#include <cstring>

namespace {

// Copies length bytes from distance back. Short distances double the block each round, so
// no single copy ever overlaps its own source and the bytes equal a byte-by-byte copy.
inline void CopyMatch(std::uint8_t* out, std::uint32_t distance, std::uint32_t length)
{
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

std::uint32_t DecodeLz(const void* stream, std::uint32_t streamLength, void* output, std::uint32_t outputCapacity,
                       LzDecodeOutcome* outcome)
{
    LzDecodeOutcome result{0, false};
    if (streamLength < sizeof(CLzHeader)) {
        if (outcome != nullptr)
            *outcome = result;
        return 0;
    }
    CLzHeader header;
    std::memcpy(&header, stream, sizeof header);
    if (output == nullptr) {
        if (outcome != nullptr)
            *outcome = {0, header.encodedSize >= sizeof header && header.encodedSize <= streamLength};
        return header.decodedSize;
    }

    const auto* in = static_cast<const std::uint8_t*>(stream) + sizeof header;
    const std::uint32_t bodyEnd = header.encodedSize < sizeof header    ? 0
                                  : header.encodedSize > streamLength ? streamLength
                                                                      : header.encodedSize;
    const std::uint8_t* const inEnd = static_cast<const std::uint8_t*>(stream) + (bodyEnd == 0 ? sizeof header : bodyEnd);
    auto* const outStart = static_cast<std::uint8_t*>(output);
    std::uint8_t* out = outStart;
    std::uint8_t* const outEnd = outStart + outputCapacity;
    const std::uint8_t escape = header.escape;
    bool broken = header.encodedSize < sizeof header || header.encodedSize > streamLength;

    while (in < inEnd) {
        if (*in != escape) {
            // A run of literals up to the next escape byte, in one copy.
            std::size_t run = static_cast<std::size_t>(inEnd - in);
            if (const void* next = std::memchr(in, escape, run))
                run = static_cast<std::size_t>(static_cast<const std::uint8_t*>(next) - in);
            const std::size_t room = static_cast<std::size_t>(outEnd - out);
            if (run > room) {
                std::memcpy(out, in, room);
                out += room;
                broken = true;
                break;
            }
            std::memcpy(out, in, run);
            out += run;
            in += run;
            continue;
        }
        if (inEnd - in < 2) {
            broken = true;
            break;
        }
        const std::uint8_t c = in[1];
        in += 2;
        if (c == escape) {
            if (out == outEnd) {
                broken = true;
                break;
            }
            *out++ = escape;
            continue;
        }
        const std::uint32_t code = c > escape ? c - 1u : c;
        std::uint32_t length = code >> 3;
        if ((code & 4) != 0) {
            if (in == inEnd) {
                broken = true;
                break;
            }
            length |= std::uint32_t{*in++} << 5;
        }
        length += 4;
        const std::uint32_t width = code & 3;
        if (width == 3 || inEnd - in < static_cast<std::ptrdiff_t>(width + 1)) {
            broken = true;
            break;
        }
        std::uint32_t distance = in[0];
        if (width >= 1)
            distance |= std::uint32_t{in[1]} << 8;
        if (width == 2)
            distance |= std::uint32_t{in[2]} << 16;
        distance += 1;
        in += width + 1;
        if (distance > static_cast<std::uint32_t>(out - outStart) || length > static_cast<std::uint32_t>(outEnd - out)) {
            broken = true;
            break;
        }
        CopyMatch(out, distance, length);
        out += length;
    }

    result.produced = static_cast<std::uint32_t>(out - outStart);
    result.wellFormed = !broken && result.produced == header.decodedSize;
    if (outcome != nullptr)
        *outcome = result;
    return header.decodedSize;
}
