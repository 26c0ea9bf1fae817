/*
 * Checks the LZ decoder against hand-built streams. Each stream is a 9-byte header (decoded size,
 * total encoded size including the header, escape byte) followed by a body of literal bytes and
 * escape-introduced tokens. Stream assembles such input from a body, and Decode runs DecodeLz into
 * a guarded buffer and trims the output to outcome.produced. The tests then compare the bytes and
 * the wellFormed flag. Token cases trace each code form, while the damaged cases require only that
 * a broken stream is flagged and that nothing lands past the capacity.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "archive/lz_decoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A stream from its escape byte and body; the header's sizes follow from them.
Bytes Stream(std::uint32_t decodedSize, std::uint8_t escape, const Bytes& body) {
    Bytes stream;
    stream.reserve(9 + body.size());  // also keeps GCC 12's bounds warning from misfiring
    stream.resize(9);
    // The encoded size counts the header too, so a 4-byte body gives 13.
    const auto encoded = static_cast<std::uint32_t>(9 + body.size());
    std::memcpy(stream.data(), &decodedSize, 4);
    std::memcpy(stream.data() + 4, &encoded, 4);
    stream[8] = escape;
    stream.insert(stream.end(), body.begin(), body.end());
    return stream;
}

struct Decoded {
    std::uint32_t result;
    LzDecodeOutcome outcome;
    Bytes output;
};

Decoded Decode(const Bytes& stream, std::uint32_t capacity) {
    // The 16 spare bytes, all 0xEE, are a guard zone, and the loop below fails if any of them
    // changes.
    Decoded decoded{0, {}, Bytes(capacity + 16, 0xEE)};
    decoded.result = DecodeLz(stream.data(), static_cast<std::uint32_t>(stream.size()), decoded.output.data(), capacity,
                              &decoded.outcome);
    // Nothing may be written past the capacity.
    for (std::size_t i = capacity; i < decoded.output.size(); ++i)
        EXPECT_EQ(decoded.output[i], 0xEE) << "written past the output at " << i;
    // Trimming to produced lets tests compare only what the decoder reports having written,
    // whatever it returned.
    decoded.output.resize(decoded.outcome.produced);
    return decoded;
}

TEST(LzDecoder, WorkedExamples) {
    // Traced: escape 0x10, literals abc, then code 0x19, which is above the escape and so stands
    // for 0x18. That gives length (0x18 >> 3) + 4 = 7, and low bits 0 give one distance byte, 0x02
    // + 1 = 3, for ten bytes in all. The closing 0x10 0x10 is a literal 0x10, the eleventh.
    const Bytes first{0x0B, 0, 0, 0, 0x11, 0, 0, 0, 0x10, 0x61, 0x62, 0x63, 0x10, 0x19, 0x02, 0x10, 0x10};
    const Decoded a = Decode(first, 11);
    EXPECT_EQ(a.result, 11u);
    EXPECT_TRUE(a.outcome.wellFormed);
    EXPECT_EQ(a.output, (Bytes{0x61, 0x62, 0x63, 0x61, 0x62, 0x63, 0x61, 0x62, 0x63, 0x61, 0x10}));

    // Code 0x04 is below the escape, so it stands as is. Its bit 2 adds a length byte, giving 0x03
    // * 32 + 0 + 4 = 100 copies at distance 0x00 + 1 = 1 after the single x.
    const Bytes second{0x65, 0, 0, 0, 0x0E, 0, 0, 0, 0x10, 0x78, 0x10, 0x04, 0x03, 0x00};
    const Decoded b = Decode(second, 101);
    EXPECT_EQ(b.result, 101u);
    EXPECT_TRUE(b.outcome.wellFormed);
    EXPECT_EQ(b.output, Bytes(101, 0x78));
}

TEST(LzDecoder, SizeQueryReadsOnlyTheHeader) {
    // The body is missing entirely: only the header is there to read.
    const Bytes header{0x34, 0x12, 0, 0, 0x00, 0x10, 0, 0, 0x10};
    // With no output buffer the call returns the header's decoded size, although the header claims
    // 0x1000 encoded bytes and no body exists.
    EXPECT_EQ(DecodeLz(header.data(), 9, nullptr, 0), 0x1234u);
    const Bytes empty = Stream(0, 0x10, {});
    const Decoded d = Decode(empty, 0);
    EXPECT_EQ(d.result, 0u);
    EXPECT_TRUE(d.outcome.wellFormed);
    EXPECT_TRUE(d.output.empty());
}

TEST(LzDecoder, TokenForms) {
    struct Case {
        const char* what;
        std::uint8_t escape;
        Bytes body;
        Bytes expected;
    };
    const Bytes abc{'a', 'b', 'c'};
    // Code 0xFD stands for 0xFC: its top five bits give 31, and bit 2 pulls in an extra byte 0xFF
    // worth 255 * 32, plus 4, after one literal.
    Bytes longest(1 + 255 * 32 + 31 + 4, 'z');
    Bytes far(256 + 4);
    for (std::size_t i = 0; i < 256; ++i) far[i] = static_cast<std::uint8_t>(i);
    std::memcpy(far.data() + 256, far.data(), 4);
    const Case cases[] = {
        {"escaped escape", 0x10, {0x10, 0x10}, {0x10}},
        // Code byte one above the escape stands for the escape's own value: 0x10 = length 6, width 0.
        {"code one above escape", 0x10, {'a', 'b', 0x10, 0x11, 0x01}, {'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b'}},
        {"code below escape is itself", 0x10, {'a', 0x10, 0x08, 0x00}, Bytes(6, 'a')},
        {"escape FF: codes are themselves", 0xFF, {'a', 0xFF, 0x00, 0x00}, Bytes(5, 'a')},
        {"escape 00: codes are one less", 0x00, {'a', 0x00, 0x01, 0x00}, Bytes(5, 'a')},
        {"distance 1 length 4", 0x10, {'q', 0x10, 0x00, 0x00}, Bytes(5, 'q')},
        {"shorter distance repeats",
         0x10,
         {'a', 'b', 'c', 0x10, 0x41, 0x02},
         {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'}},
        {"longest match", 0x10, {'z', 0x10, 0xFD, 0xFF, 0x00}, longest},
    };
    for (const Case& c : cases) {
        const Decoded d = Decode(Stream(static_cast<std::uint32_t>(c.expected.size()), c.escape, c.body),
                                 static_cast<std::uint32_t>(c.expected.size()));
        EXPECT_TRUE(d.outcome.wellFormed) << c.what;
        EXPECT_EQ(d.output, c.expected) << c.what;
    }

    // One-byte distance 0xFF is 256 back; the escape 0x10 itself is written escaped.
    Bytes body;
    for (int i = 0; i < 256; ++i) {
        body.push_back(static_cast<std::uint8_t>(i));
        if (i == 0x10) body.push_back(0x10);
    }
    // Code 0x00 means length 4, and distance byte 0xFF + 1 = 256 reaches back to the 0x00 at the
    // output's start.
    body.insert(body.end(), {0x10, 0x00, 0xFF});
    EXPECT_EQ(Decode(Stream(260, 0x10, body), 260).output, far);

    // Two- and three-byte distances: 0x01 width 1 and 0x02 width 2 (bits 23 to 16 last).
    Bytes wide(70000 + 4);
    Bytes wideBody;
    for (std::size_t i = 0; i < 70000; ++i) {
        wide[i] = static_cast<std::uint8_t>('A' + i % 7);
        wideBody.push_back(wide[i]);
    }
    std::memcpy(wide.data() + 70000, wide.data(), 4);
    Bytes twoByte = wideBody;
    twoByte.insert(twoByte.end(), {0x10, 0x01, 0x5F, 0x11});  // distance 0x115F + 1 = 4448
    Bytes expectTwo(wide.begin(), wide.begin() + 70000);
    for (int i = 0; i < 4; ++i) expectTwo.push_back(expectTwo[expectTwo.size() - 4448]);
    EXPECT_EQ(Decode(Stream(70004, 0x10, twoByte), 70004).output, expectTwo);
    Bytes threeByte = wideBody;
    threeByte.insert(threeByte.end(), {0x10, 0x02, 0x6F, 0x11, 0x01});  // 0x01116F + 1 = 70000
    EXPECT_EQ(Decode(Stream(70004, 0x10, threeByte), 70004).output, wide);
}

TEST(LzDecoder, DamagedStreamsStayInsideTheirBuffers) {
    struct Case {
        const char* what;
        Bytes stream;
        std::uint32_t capacity;
    };
    Bytes shortEncoded = Stream(4, 0x10, {'a', 'b', 'c', 'd'});
    shortEncoded[4] = 3;  // encodedSize below the header
    Bytes longEncoded = Stream(4, 0x10, {'a', 'b', 'c', 'd'});
    longEncoded[4] = 200;  // claims more bytes than the buffer holds
    // Each stream either runs out, reaches before the output, or asks for more than the capacity.
    // For example, 'a' 0x10 0x00 0x05 wants distance 6 after one byte, and 0x04's bit 2 asks for a
    // length byte that is absent.
    const Case cases[] = {
        {"match before the output's start", Stream(8, 0x10, {'a', 0x10, 0x00, 0x05}), 8},
        {"distance width 3", Stream(8, 0x10, {'a', 0x10, 0x03, 0x00}), 8},
        {"escape as last byte", Stream(2, 0x10, {'a', 0x10}), 2},
        {"length byte missing", Stream(40, 0x10, {'a', 0x10, 0x04}), 40},
        {"distance bytes missing", Stream(40, 0x10, {'a', 0x10, 0x02, 0x00}), 40},
        {"literals beyond the output", Stream(2, 0x10, {'a', 'b', 'c', 'd'}), 2},
        {"match beyond the output", Stream(5, 0x10, {'a', 0x10, 0x18, 0x00}), 5},
        {"escaped escape beyond the output", Stream(1, 0x10, {'a', 0x10, 0x10}), 1},
        {"encodedSize below the header", shortEncoded, 4},
        {"encodedSize past the buffer", longEncoded, 4},
        {"fewer bytes than decodedSize", Stream(9, 0x10, {'a', 'b'}), 9},
    };
    for (const Case& c : cases) {
        const Decoded d = Decode(c.stream, c.capacity);
        EXPECT_FALSE(d.outcome.wellFormed) << c.what;
        EXPECT_LE(d.outcome.produced, c.capacity) << c.what;
    }
    // Five bytes are too few for the header, so even the size query yields 0.
    const Bytes truncatedHeader{1, 0, 0, 0, 9};
    EXPECT_EQ(DecodeLz(truncatedHeader.data(), 5, nullptr, 0), 0u);
}

}  // namespace
