/*
 * Walks a Vorbis setup packet bit by bit to tally what its codebooks would cost once unpacked, and
 * rejects a packet whose fields run past its end or break the format. VorbisCodebookBytes checks
 * the packet header and sums one CodebookBytes per codebook. Each of those reads through one
 * shared BitReader, whose every read is bounded by the packet's length.
 */
#include "audio/vorbis_setup.h"

#include <cmath>
#include <cstring>

namespace platform::audio {

namespace {

// Vorbis packs its fields least significant bit first.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // Up to 32 bits; nothing past the packet's end.
    std::optional<std::uint32_t> Read(unsigned bits) {
        // The bounds check advances the position first; the loop then gathers the bits from where
        // the read began, so reading 3 bits of a first byte 0xB4 gives 4.
        if (!Skip(bits)) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (unsigned i = 0; i < bits; ++i) {
            const std::uint64_t at = position_ - bits + i;
            value |= static_cast<std::uint32_t>(bytes_[at / 8] >> (at % 8) & 1U) << i;
        }
        return value;
    }
    bool Skip(std::uint64_t bits) {
        if (bits > bytes_.size() * std::uint64_t{8} - position_) {
            return false;
        }
        position_ += bits;
        return true;
    }
    // A partly read byte counts as used: 10 bytes with 3 bits read leave 9.
    std::uint64_t BytesLeft() const { return bytes_.size() - (position_ + 7) / 8; }

private:
    std::span<const std::uint8_t> bytes_;
    std::uint64_t position_ = 0;
};

unsigned BitsOf(std::uint64_t value) {
    unsigned bits = 0;
    for (; value != 0; value >>= 1) ++bits;
    return bits;
}

// The largest count whose power `dimensions` is at most `entries`.
std::uint64_t LatticeValues(std::uint64_t entries, std::uint64_t dimensions) {
    // Compares against entries / values before multiplying, so the product never overflows.
    const auto fits = [&](std::uint64_t values) {
        std::uint64_t product = 1;
        for (std::uint64_t i = 0; i < dimensions; ++i) {
            if (product > entries / values) {
                return false;
            }
            product *= values;
        }
        return true;
    };
    // The floating-point root is only a guess, corrected down and then up: 100 entries in 2
    // dimensions give 10, since 11 squared passes 100.
    auto values =
        static_cast<std::uint64_t>(std::pow(static_cast<double>(entries), 1.0 / static_cast<double>(dimensions)));
    values = values < 1 ? 1 : values;
    while (values > 1 && !fits(values)) --values;
    while (fits(values + 1)) ++values;
    return values;
}

// One codebook's tables as the library keeps them: a length for every entry, the lattice
// values, and for each entry in use its code, index, length, and a vector of `dimensions`
// floats where the book has values.
std::optional<std::uint64_t> CodebookBytes(BitReader& bits) {
    const auto sync = bits.Read(24);
    const auto dimensions = bits.Read(16);
    const auto entries = bits.Read(24);
    const auto ordered = bits.Read(1);
    // Keeping the two widths within 24 bits keeps entries times dimensions below 2^24.
    if (!ordered || *sync != 0x564342 || BitsOf(*dimensions) + BitsOf(*entries) > 24) {
        return std::nullopt;
    }
    std::uint64_t used = 0;
    if (*ordered == 0) {
        const auto sparse = bits.Read(1);
        // Each entry needs at least one flag bit or five length bits, so a count the packet cannot
        // hold is refused before the loop: 1000 unsparse entries need 625 bytes.
        if (!sparse || (std::uint64_t{*entries} * (*sparse != 0 ? 1 : 5) + 7) / 8 > bits.BytesLeft()) {
            return std::nullopt;
        }
        for (std::uint32_t i = 0; i < *entries; ++i) {
            const auto flag = *sparse != 0 ? bits.Read(1) : std::optional<std::uint32_t>(1);
            if (!flag || (*flag != 0 && !bits.Read(5))) {
                return std::nullopt;
            }
            used += *flag;
        }
    } else {
        // Runs of entries, each a bit longer than the one before, up to 32 bits.
        const auto first = bits.Read(5);
        if (!first) {
            return std::nullopt;
        }
        for (std::uint64_t entry = 0, length = *first + 1; entry < *entries; ++length) {
            // A run of zero still lengthens the codes, so the 32-bit cap ends the loop.
            const auto run = bits.Read(BitsOf(*entries - entry));
            if (!run || *run > *entries - entry || length > 32) {
                return std::nullopt;
            }
            entry += *run;
        }
        used = *entries;
    }
    const auto lookup = bits.Read(4);
    if (!lookup || *lookup > 2) {
        return std::nullopt;
    }
    std::uint64_t values = 0;
    if (*lookup != 0) {
        // Skips the two 32-bit floats of the value range before the stored width, which is one
        // less than the bits per value.
        const auto valueBits = bits.Skip(64) ? bits.Read(4) : std::nullopt;
        if (!valueBits || !bits.Read(1)) {
            return std::nullopt;
        }
        values = *lookup == 2       ? std::uint64_t{*entries} * *dimensions
                 : *dimensions == 0 ? 0
                                    : LatticeValues(*entries, *dimensions);
        if ((values * (*valueBits + 1) + 7) / 8 > bits.BytesLeft() || !bits.Skip(values * (*valueBits + 1))) {
            return std::nullopt;
        }
    }
    const std::uint64_t vectors = *lookup != 0 ? used * *dimensions * sizeof(float) : 0;
    // With 256 entries of 2 dimensions, all in use, and lookup 2, this gives 2048 + 4096 + 8192 +
    // 2048 = 16384 bytes.
    return std::uint64_t{*entries} * 8 + values * 8 + used * 32 + vectors;
}

}  // namespace

std::optional<std::uint64_t> VorbisCodebookBytes(std::span<const std::uint8_t> setup) {
    if (setup.size() < 7 || std::memcmp(setup.data(), "\x05vorbis", 7) != 0) {
        return std::nullopt;
    }
    BitReader bits(setup.subspan(7));
    // The count is stored one less, so the loop reads count + 1 books.
    const auto count = bits.Read(8);
    if (!count) {
        return std::nullopt;
    }
    std::uint64_t total = 0;
    for (std::uint32_t book = 0; book <= *count; ++book) {
        const auto bytes = CodebookBytes(bits);
        if (!bytes) {
            return std::nullopt;
        }
        total += *bytes;
    }
    return total;
}

}  // namespace platform::audio
