// The LZ stream of a packed archive entry: a 9-byte header, then literals and
// back-references introduced by an escape byte.
#pragma once

#include <cstdint>

struct [[gnu::packed]] CLzHeader {
    std::uint32_t decodedSize;
    std::uint32_t encodedSize;  // the whole stream, header included
    std::uint8_t escape;
};
static_assert(sizeof(CLzHeader) == 9);

struct LzDecodeOutcome {
    std::uint32_t produced;  // bytes written to the output
    bool wellFormed;         // every token whole, inside the stream, and exactly decodedSize bytes out
};

// Decodes the stream into output and returns the header's decodedSize; with a null output
// it only reads the header (the size query). Never reads past streamLength bytes of the
// stream nor writes past outputCapacity bytes of the output, whatever the stream holds: a
// damaged stream stops at its first bad token, and outcome tells what happened.
std::uint32_t DecodeLz(const void* stream, std::uint32_t streamLength, void* output, std::uint32_t outputCapacity,
                       LzDecodeOutcome* outcome = nullptr);

// The token that starts at an escape byte, field by field, moving in past it: false for a
// token cut short by inEnd or of the invalid width; length 0 for an escaped escape.
bool ReadLzToken(const std::uint8_t*& in, const std::uint8_t* inEnd, std::uint8_t escape, std::uint32_t& length,
                 std::uint32_t& distance);
