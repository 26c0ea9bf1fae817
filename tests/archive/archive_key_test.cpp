/*
 * Checks how a key string becomes a 12-byte archive key and how scrambled archive bytes are
 * restored. ExpandArchiveKey repeats the key string until it fills the key, takes a null or empty
 * string as a string of filler bytes, and then transforms each position in its own way.
 * UnscrambleArchiveBytes XORs every byte with key[(archive offset + i) % 12]. Because of that
 * rule, a file can be unscrambled in pieces at any offsets, and doing it twice gives back the
 * plain bytes.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "archive/archive_key.h"

namespace {

using Key = std::vector<std::uint8_t>;

// Sizes the vector to exactly ArchiveKeyLength before ExpandArchiveKey fills it, so whole keys can
// be compared with ==.
Key Expand(const char* keyString) {
    Key key(ArchiveKeyLength);
    ExpandArchiveKey(keyString, key.data());
    return key;
}

TEST(ArchiveKey, RepeatsTheStringUntilTwelveBytesAreFilled) {
    struct Case {
        const char* shortForm;
        const char* twelveBytes;
    };
    const Case cases[] = {
        {"Q", "QQQQQQQQQQQQ"},
        {"ab", "abababababab"},
        {"abab", "abababababab"},
        {"ababab", "abababababab"},
        {"Qzeb", "QzebQzebQzeb"},
        {"abcde", "abcdeabcdeab"},
        {"abcdefghijklm", "abcdefghijkl"},  // longer than 12: its first 12
    };
    // Each short form must expand to the same key as its 12-byte repetition. For example, "abcde"
    // wraps 5 + 5 + 2 into "abcdeabcdeab", and a 13-byte string keeps only its first 12 bytes.
    for (const Case& c : cases) EXPECT_EQ(Expand(c.shortForm), Expand(c.twelveBytes)) << c.shortForm;
}

TEST(ArchiveKey, EachPositionIsTransformedDifferently) {
    const Key same = Expand("aaaaaaaaaaaa");
    // Every input byte is the same here, so any output byte equal to byte 0 would mean two
    // positions share one transformation.
    for (int i = 1; i < ArchiveKeyLength; ++i) EXPECT_NE(same[0], same[static_cast<std::size_t>(i)]) << i;
    // The transformation is a bijection per position: different strings stay different.
    EXPECT_NE(Expand("Qzeb"), Expand("Qzec"));
    EXPECT_NE(Expand("Qzeb"), Expand(nullptr));
}

TEST(ArchiveKey, NoKeyStringDerivesFromTheFiller) {
    const std::string filler(ArchiveKeyLength, static_cast<char>(ArchiveKeyFiller));
    // A null key string expands like twelve filler bytes, and an empty string counts the same as
    // null.
    EXPECT_EQ(Expand(nullptr), Expand(filler.c_str()));
    EXPECT_EQ(Expand(""), Expand(nullptr));
}

TEST(ArchiveKey, DefaultKeyDiffersFromEveryDerivedKeyInItsSignatureBytes) {
    // Otherwise the default-key retry could never be told apart from the derived key.
    for (const char* keyString : {"Qzeb", "a", "ab"}) {
        const Key key = Expand(keyString);
        // Only bytes 0 and 1 are compared. A derived key may match the default key in one of them,
        // but never in both.
        EXPECT_FALSE(key[0] == DefaultArchiveKey[0] && key[1] == DefaultArchiveKey[1]) << keyString;
    }
    const Key none = Expand(nullptr);
    EXPECT_FALSE(none[0] == DefaultArchiveKey[0] && none[1] == DefaultArchiveKey[1]);
}

TEST(ArchiveUnscramble, GoesByArchiveFileOffset) {
    const Key key = Expand("Qzeb");
    std::vector<std::uint8_t> at5(30, 0);
    UnscrambleArchiveBytes(at5.data(), 30, 5, key.data());
    // With zero input the output is the key stream itself: byte i gets key[(5 + i) % 12]. So
    // at5[7] gets key[12 % 12] = key[0], and at5[29] gets key[34 % 12] = key[10].
    for (std::size_t i = 0; i < at5.size(); ++i) EXPECT_EQ(at5[i], key[(5 + i) % 12]) << i;
    EXPECT_EQ(at5[7], key[0]);
    EXPECT_EQ(at5[19], key[0]);
    EXPECT_EQ(at5[29], key[10]);

    std::vector<std::uint8_t> at13(3, 0);
    UnscrambleArchiveBytes(at13.data(), 3, 13, key.data());
    // Offset 13 wraps to key[13 % 12] = key[1] for the first byte.
    EXPECT_EQ(at13[0], key[1]);

    std::vector<std::uint8_t> untouched{1, 2, 3};
    UnscrambleArchiveBytes(untouched.data(), 0, 7, key.data());
    // A length of zero must write nothing, even at a nonzero offset.
    EXPECT_EQ(untouched, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(ArchiveUnscramble, WordPathEqualsByteRuleAndPiecesEqualTheWhole) {
    const Key key = Expand("abcde");
    std::mt19937 random(7);
    std::vector<std::uint8_t> plain(250);
    for (auto& byte : plain) byte = static_cast<std::uint8_t>(random());
    // Positions 0 to 25 and lengths 0 to 250 cover every start phase against the 12-byte key and
    // every tail length. Any word-at-a-time path must therefore match the per-byte XOR rule. The
    // second call must restore the plain bytes, because XOR with the same key stream undoes
    // itself.
    for (std::uint32_t position = 0; position < 26; ++position) {
        for (std::uint32_t length = 0; length <= 250; ++length) {
            std::vector<std::uint8_t> fast(plain.begin(), plain.begin() + length);
            UnscrambleArchiveBytes(fast.data(), length, position, key.data());
            for (std::uint32_t i = 0; i < length; ++i)
                ASSERT_EQ(fast[i], plain[i] ^ key[(position + i) % 12]) << position << " " << length << " " << i;
            UnscrambleArchiveBytes(fast.data(), length, position, key.data());
            ASSERT_TRUE(std::equal(fast.begin(), fast.end(), plain.begin()));
        }
    }
    // In two pieces, each at its own offset, as a stored file is read.
    std::vector<std::uint8_t> whole = plain;
    std::vector<std::uint8_t> pieces = plain;
    UnscrambleArchiveBytes(whole.data(), 250, 3, key.data());
    UnscrambleArchiveBytes(pieces.data(), 41, 3, key.data());
    // The second piece starts at 3 + 41 = 44, the archive offset where the first piece stopped, so
    // the key phase carries on as it would in one call.
    UnscrambleArchiveBytes(pieces.data() + 41, 209, 44, key.data());
    EXPECT_EQ(whole, pieces);
}

}  // namespace
