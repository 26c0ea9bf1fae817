/*
 * Tests dxapack::EncodeLz by decoding its output with DecodeLz and by walking its token stream.
 * The stream begins with the decoded size, the encoded size and an escape byte. After that, any
 * byte other than the escape is a literal, and an escape opens a match token. The inputs cover
 * edge sizes, random and repetitive data, and repeats at several distances, so every token form
 * appears.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>

#include "archive/lz_decoder.h"
#include "lz_encoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes RoundTrip(const Bytes& input, const Bytes& stream) {
    // The buffer is one byte larger than the input, so it has storage even for empty input, where
    // an empty vector's data() may be null. The decoder is still given the input's size.
    Bytes output(input.size() + 1, 0);
    LzDecodeOutcome outcome{};
    const std::uint32_t size = DecodeLz(stream.data(), static_cast<std::uint32_t>(stream.size()), output.data(),
                                        static_cast<std::uint32_t>(input.size()), &outcome);
    // The returned size must equal the input size and the stream must be reported well formed.
    // Only the produced bytes are then compared.
    EXPECT_EQ(size, input.size());
    EXPECT_TRUE(outcome.wellFormed);
    output.resize(outcome.produced);
    return output;
}

// The token forms a stream uses: "literal", "escaped escape", "short match", "long match",
// "distance 1", "distance 2", "distance 3".
std::set<std::string> TokenForms(const Bytes& stream) {
    std::set<std::string> forms;
    // Bytes 0 to 7 hold the two 32-bit sizes and byte 8 holds the escape, so tokens start at byte
    // 9.
    const std::uint8_t escape = stream[8];
    for (std::size_t i = 9; i < stream.size();) {
        if (stream[i] != escape) {
            forms.insert("literal");
            ++i;
            continue;
        }
        const std::uint8_t c = stream[i + 1];
        i += 2;
        if (c == escape) {
            forms.insert("escaped escape");
            continue;
        }
        // The escape value itself marks an escaped escape, so codes above it are stored one
        // higher; subtracting one restores the code.
        const unsigned code = c > escape ? c - 1u : c;
        // Bit 2 marks a long match, which carries one extra byte, and bits 0 to 1 plus one give
        // the number of distance bytes. For example, with escape 0x3C and c 0x06, code 6 is a long
        // match with 3 distance bytes, six bytes in all.
        forms.insert((code & 4) != 0 ? "long match" : "short match");
        i += (code & 4) != 0 ? 1 : 0;
        forms.insert("distance " + std::to_string((code & 3) + 1));
        i += (code & 3) + 1;
    }
    return forms;
}

Bytes RandomBytes(std::size_t size, std::uint32_t seed, int alphabet = 256) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    // Fixed seeds make the inputs the same on every run, and each value is taken modulo alphabet.
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random() % static_cast<unsigned>(alphabet));
    return bytes;
}

TEST(LzEncoder, RoundTripsEverySizeAndKind) {
    std::string text;
    while (text.size() < 200000) text += "The pumpkin girl breaks a block, the skeleton drops in from the top. ";
    Bytes runs;
    // There are 300 runs, each of value i as a byte and length i*37 % 9000 + 1. For example, i=1
    // gives 38 bytes and i=250 gives 251.
    for (int i = 0; i < 300; ++i)
        runs.insert(runs.end(), static_cast<std::size_t>(i * 37 % 9000 + 1), static_cast<std::uint8_t>(i));
    struct Case {
        const char* what;
        Bytes input;
    };
    // The edge cases are no bytes, fewer than four bytes, and runs of 35 and 36 equal bytes. The
    // rest are a run past the longest match, incompressible random bytes, a four-letter alphabet,
    // repeated text and many runs.
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {0x42}},
        {"three bytes", {1, 2, 3}},
        {"four equal", Bytes(4, 9)},
        {"35 equal", Bytes(35, 0)},
        {"36 equal", Bytes(36, 0)},
        {"longest match and more", Bytes(3 * 8195 + 17, 0xAB)},
        {"random", RandomBytes(70000, 1)},
        {"small alphabet", RandomBytes(100000, 2, 4)},
        {"text", Bytes(text.begin(), text.end())},
        {"runs of every value", runs},
    };
    for (const Case& c : cases) {
        const Bytes stream = dxapack::EncodeLz(c.input);
        EXPECT_EQ(RoundTrip(c.input, stream), c.input) << c.what;
    }
    const Bytes textBytes(text.begin(), text.end());
    // The repeated sentence must compress to under a tenth of its size.
    EXPECT_LT(dxapack::EncodeLz(textBytes).size(), textBytes.size() / 10);
}

TEST(LzEncoder, WritesEveryTokenForm) {
    // All 256 byte values (so the escape occurs as data), a block repeated near, far and
    // very far, and long runs.
    Bytes input;
    for (int i = 0; i < 256; ++i) input.push_back(static_cast<std::uint8_t>(i));
    const Bytes block = RandomBytes(300, 3);
    input.insert(input.end(), block.begin(), block.end());
    input.insert(input.end(), block.begin(), block.begin() + 20);  // near
    const Bytes filler = RandomBytes(70000, 4);
    input.insert(input.end(), filler.begin(), filler.end());
    input.insert(input.end(), block.begin(), block.end());                   // beyond 65536
    input.insert(input.end(), filler.begin() + 100, filler.begin() + 1100);  // within 65536
    input.insert(input.end(), 5000, 0x77);
    const Bytes stream = dxapack::EncodeLz(input);
    EXPECT_EQ(RoundTrip(input, stream), input);
    const std::set<std::string> all{"literal",    "escaped escape", "short match", "long match",
                                    "distance 1", "distance 2",     "distance 3"};
    // The sets must be equal: each of the seven forms must occur and no other, so no token may use
    // four distance bytes.
    EXPECT_EQ(TokenForms(stream), all);
}

TEST(LzEncoder, HeaderAndEscapeChoice) {
    Bytes input(1000, 'a');
    // Every value except 0x3C follows the run, so 0x3C is the only byte value missing from the
    // 1255-byte input.
    for (int i = 0; i < 256; ++i)
        if (i != 0x3C) input.push_back(static_cast<std::uint8_t>(i));
    const Bytes stream = dxapack::EncodeLz(input);
    std::uint32_t decoded = 0;
    std::uint32_t encoded = 0;
    // The two sizes are copied in the host's byte order.
    std::memcpy(&decoded, stream.data(), 4);
    std::memcpy(&encoded, stream.data() + 4, 4);
    EXPECT_EQ(decoded, input.size());
    // The encoded size counts the whole stream, header included.
    EXPECT_EQ(encoded, stream.size());
    EXPECT_EQ(stream[8], 0x3C);  // the one value that never occurs
}

}  // namespace
