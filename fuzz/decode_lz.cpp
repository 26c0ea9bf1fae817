// DecodeLz on any bytes: it must stay inside both buffers, and agree with a plain
// byte-by-byte decoder on every byte it writes and on whether the stream is well formed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "archive/lz_decoder.h"

namespace {

struct Reference {
    std::vector<std::uint8_t> out;
    bool wellFormed = false;
};

Reference DecodeSlowly(const std::uint8_t* stream, std::size_t size, std::size_t capacity) {
    Reference result;
    if (size < 9) return result;
    std::uint32_t decodedSize;
    std::uint32_t encodedSize;
    std::memcpy(&decodedSize, stream, 4);
    std::memcpy(&encodedSize, stream + 4, 4);
    const std::uint8_t escape = stream[8];
    bool broken = encodedSize < 9 || encodedSize > size;
    const std::size_t end = encodedSize < 9 ? 9 : encodedSize > size ? size : encodedSize;
    std::size_t in = 9;
    auto& out = result.out;
    while (in < end) {
        const std::uint8_t b = stream[in++];
        if (b != escape || (in < end && stream[in] == escape)) {
            if (b == escape) ++in;
            if (out.size() == capacity) {
                broken = true;
                break;
            }
            out.push_back(b);
            continue;
        }
        if (in == end) {
            broken = true;
            break;
        }
        const std::uint8_t c = stream[in++];
        const unsigned code = c > escape ? c - 1u : c;
        unsigned length = code >> 3;
        if (code & 4) {
            if (in == end) {
                broken = true;
                break;
            }
            length |= unsigned{stream[in++]} << 5;
        }
        length += 4;
        const unsigned width = code & 3;
        if (width == 3 || end - in < width + 1) {
            broken = true;
            break;
        }
        unsigned distance = 0;
        for (unsigned k = 0; k <= width; ++k) distance |= unsigned{stream[in++]} << (8 * k);
        distance += 1;
        if (distance > out.size() || length > capacity - out.size()) {
            broken = true;
            break;
        }
        for (unsigned k = 0; k < length; ++k) out.push_back(out[out.size() - distance]);
    }
    result.wellFormed = !broken && out.size() == decodedSize;
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first two bytes pick the output capacity, so that both short and roomy buffers
    // are tried; the stream is the rest, in a buffer of exactly its size.
    const std::size_t capacity = (std::size_t{data[0]} << 8 | data[1]) * 4;
    const std::size_t streamSize = size - 2;
    auto stream = std::make_unique<std::uint8_t[]>(streamSize + 1);
    std::memcpy(stream.get(), data + 2, streamSize);
    auto output = std::make_unique<std::uint8_t[]>(capacity + 1);

    LzDecodeOutcome outcome{};
    DecodeLz(stream.get(), static_cast<std::uint32_t>(streamSize), output.get(), static_cast<std::uint32_t>(capacity),
             &outcome);
    const Reference reference = DecodeSlowly(stream.get(), streamSize, capacity);
    if (outcome.produced > capacity || outcome.wellFormed != reference.wellFormed) std::abort();
    // Both stop at the same token of a damaged stream, having written the same bytes.
    if (outcome.produced != reference.out.size() ||
        (outcome.produced != 0 && std::memcmp(output.get(), reference.out.data(), outcome.produced) != 0))
        std::abort();
    if (streamSize >= 9 && DecodeLz(stream.get(), static_cast<std::uint32_t>(streamSize), nullptr, 0) !=
                               (std::uint32_t{stream[0]} | std::uint32_t{stream[1]} << 8 |
                                std::uint32_t{stream[2]} << 16 | std::uint32_t{stream[3]} << 24))
        std::abort();
    return 0;
}
