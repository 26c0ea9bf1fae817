#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "random/sfmt.h"

namespace {

std::vector<std::uint32_t> Draw(int count) {
    std::vector<std::uint32_t> out;
    for (int i = 0; i < count; ++i) out.push_back(RandNext());
    return out;
}

// The child process is started afresh ("threadsafe" style), so it has never been seeded
// whatever the tests before it drew.
TEST(SfmtDeathTest, DrawingBeforeAnySeedingStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(RandNext(), "before RandSeed");
}

TEST(Sfmt, PublishedOutputsForSeed1234) {
    RandSeed(1234);
    const std::vector<std::uint32_t> expected = {3440181298U, 1564997079U, 1510669302U, 2930277156U, 1452439940U};
    EXPECT_EQ(Draw(5), expected);
}

// A second, independent formulation of the generator: whole 128-bit elements and shifts,
// used to check the word order, the certification flip and the regeneration boundaries.
__extension__ typedef unsigned __int128 U128;

struct Reference {
    U128 state[156];
    int next = 624;

    bool flipped = false;

    explicit Reference(std::uint32_t seed) {
        std::uint32_t words[624];
        words[0] = seed;
        for (std::uint32_t i = 1; i < 624; ++i) words[i] = 1812433253U * (words[i - 1] ^ (words[i - 1] >> 30)) + i;
        // Period certification: only parity words 1 (bit 0) and 4 are non-zero.
        const std::uint32_t inner = (words[0] & 1U) ^ (words[3] & 0x13c9e684U);
        flipped = (__builtin_popcount(inner) % 2) == 0;
        if (flipped) words[0] ^= 1U;
        for (int j = 0; j < 156; ++j) {
            state[j] = 0;
            for (int k = 3; k >= 0; --k) state[j] = (state[j] << 32) | words[4 * j + k];
        }
    }

    static U128 Masked(U128 b) {
        const std::uint32_t masks[4] = {0xdfffffefU, 0xddfecb7fU, 0xbffaffffU, 0xbffffff6U};
        U128 out = 0;
        for (int k = 3; k >= 0; --k) {
            const auto word = static_cast<std::uint32_t>(b >> (32 * k));
            out = (out << 32) | ((word >> 11) & masks[k]);
        }
        return out;
    }

    static U128 ShiftWordsLeft18(U128 d) {
        U128 out = 0;
        for (int k = 3; k >= 0; --k)
            out = (out << 32) | static_cast<std::uint32_t>(static_cast<std::uint32_t>(d >> (32 * k)) << 18);
        return out;
    }

    void Refill() {
        for (int i = 0; i < 156; ++i) {
            const U128 a = state[i];
            state[i] = a ^ (a << 8) ^ Masked(state[(i + 122) % 156]) ^ (state[(i + 154) % 156] >> 8) ^
                       ShiftWordsLeft18(state[(i + 155) % 156]);
        }
    }

    std::uint32_t Next() {
        if (next >= 624) {
            Refill();
            next = 0;
        }
        const int j = next / 4;
        const int k = next % 4;
        ++next;
        return static_cast<std::uint32_t>(state[j] >> (32 * k));
    }
};

TEST(Sfmt, MatchesTheReferenceAcrossRegenerations) {
    // 327, 4651, 637, 10003 and 6 are the five stages' seeds; 1234 has published outputs.
    for (const std::uint32_t seed : {0U, 1U, 2U, 1234U, 327U, 4651U, 637U, 10003U, 6U, 0xFFFFFFFFU}) {
        Reference ref(seed);
        RandSeed(seed);
        for (int i = 0; i < 624 * 3 + 5; ++i) {
            ASSERT_EQ(RandNext(), ref.Next()) << "seed " << seed << " output " << i;
        }
    }
}

TEST(Sfmt, CertificationFlipsOnlyForSeedTwoOfTheSmallOnes) {
    // Seeded with 2 the first word becomes 3 while the rest stay derived from 2; seeds 0
    // and 1 pass the certification untouched.
    for (const std::uint32_t seed : {0U, 1U, 2U}) {
        RandSeed(seed);
        EXPECT_EQ(sfmt_detail::w[0], seed == 2U ? 3U : seed) << "seed " << seed;
        EXPECT_EQ(sfmt_detail::w[1], 1812433253U * seed + 1U) << "seed " << seed;
        EXPECT_EQ(sfmt_detail::idx, 624) << "seeding does not regenerate";
    }
}

TEST(Sfmt, ReseedingRestartsTheSequence) {
    RandSeed(327);
    const auto first = Draw(700);
    RandSeed(99);
    Draw(1000);
    RandSeed(327);
    EXPECT_EQ(Draw(700), first);
    // Re-seeding in the middle of a state discards its remaining words.
    RandSeed(327);
    Draw(10);
    RandSeed(327);
    EXPECT_EQ(RandNext(), first[0]);
}

TEST(Sfmt, RegenerationBoundary) {
    // The 624th output after a seeding is the last word of the first regenerated state;
    // the 625th regenerates the state again and hands out its first word.
    RandSeed(4321);
    for (int i = 0; i < 623; ++i) RandNext();
    EXPECT_EQ(RandNext(), sfmt_detail::w[623]);
    EXPECT_EQ(sfmt_detail::idx, 624);
    const std::uint32_t firstWordBefore = sfmt_detail::w[0];
    EXPECT_EQ(RandNext(), sfmt_detail::w[0]);
    EXPECT_EQ(sfmt_detail::idx, 1);
    EXPECT_NE(sfmt_detail::w[0], firstWordBefore);
}

}  // namespace
