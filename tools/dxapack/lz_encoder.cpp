/*
 * Compresses a byte buffer with a greedy LZ77 encoder that takes one lazy look-ahead step and uses
 * a single escape byte. Literals are copied as they are, with the escape byte doubled. A match is
 * the escape byte, a code byte, an optional length byte and one to three distance bytes.
 * Candidates come from hash chains over four-byte prefixes, searched to the configured depth, and
 * the output opens with a 9-byte header of input size, output size and escape byte.
 */
#include "lz_encoder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace dxapack {
namespace {

constexpr std::uint32_t MinMatch = 4;
// Length minus MinMatch is split into 5 bits in the code byte and a high byte of up to 255, so the
// longest match is 255*32+31+4 = 8195.
constexpr std::uint32_t MaxMatch = 255 * 32 + 31 + 4;
// Distance minus one is stored in at most three bytes, so 1<<24 (stored as 0xFFFFFF) is the
// largest that fits.
constexpr std::uint32_t MaxDistance = 1u << 24;
constexpr int HashBits = 16;
constexpr std::uint32_t NoPosition = 0xFFFFFFFFu;

// The rarest byte makes the cheapest escape: each literal copy of it costs two bytes.
std::uint8_t ChooseEscape(std::span<const std::uint8_t> input) {
    std::array<std::uint64_t, 256> counts{};
    for (std::uint8_t byte : input) ++counts[byte];
    // min_element returns the first lowest count, so ties go to the smallest byte value; a byte
    // absent from the input has count zero and no literal ever needs doubling.
    return static_cast<std::uint8_t>(std::min_element(counts.begin(), counts.end()) - counts.begin());
}

std::uint32_t DistanceBytes(std::uint32_t distance) { return distance <= 0x100 ? 1 : distance <= 0x10000 ? 2 : 3; }

std::uint32_t MatchCost(std::uint32_t length, std::uint32_t distance) {
    // Escape and code byte, a length byte once length minus 4 reaches 32, then the distance bytes:
    // length 10 at distance 300 costs 2+0+2 = 4.
    return 2 + (length - MinMatch >= 32 ? 1 : 0) + DistanceBytes(distance);
}

struct Match {
    std::uint32_t length = 0;
    std::uint32_t distance = 0;
};

class Encoder {
public:
    Encoder(std::span<const std::uint8_t> input, const LzEncoderSettings& settings)
        : input_(input),
          settings_(settings),
          escape_(ChooseEscape(input)),
          head_(1u << HashBits, NoPosition),
          previous_(input.size(), NoPosition) {}

    std::vector<std::uint8_t> Run() {
        out_.resize(9);
        const auto size = static_cast<std::uint32_t>(input_.size());
        std::uint32_t pos = 0;
        while (pos < size) {
            Match match = FindMatch(pos);
            if (Savings(match, pos) > 0 && pos + 1 < size) {
                // Lazy: a better match one byte on is worth a literal now.
                Insert(pos);
                const Match next = FindMatch(pos + 1);
                // The literal emitted first costs at least one byte, so the later match must save
                // more than one byte extra to win; savings of 3 here and 5 one byte on takes the
                // literal.
                if (Savings(next, pos + 1) > Savings(match, pos) + 1) {
                    EmitLiteral(input_[pos]);
                    ++pos;
                    match = next;
                } else {
                    EmitMatch(match);
                    // pos was already inserted before the look-ahead, so insertion resumes at
                    // pos+1.
                    for (std::uint32_t i = 1; i < match.length; ++i) Insert(pos + i);
                    pos += match.length;
                    continue;
                }
            }
            if (Savings(match, pos) > 0) {
                EmitMatch(match);
                for (std::uint32_t i = 0; i < match.length; ++i) Insert(pos + i);
                pos += match.length;
            } else {
                Insert(pos);
                EmitLiteral(input_[pos]);
                ++pos;
            }
        }
        const auto encoded = static_cast<std::uint32_t>(out_.size());
        // Sizes fill the reserved header in host byte order; an empty input yields just the 9-byte
        // header.
        std::memcpy(out_.data(), &size, 4);
        std::memcpy(out_.data() + 4, &encoded, 4);
        out_[8] = escape_;
        return std::move(out_);
    }

private:
    std::uint32_t Hash(std::uint32_t pos) const {
        std::uint32_t word;
        std::memcpy(&word, input_.data() + pos, 4);
        // Multiplicative hash keeping the top HashBits bits of the product of the four bytes at
        // pos; callers ensure four bytes remain.
        return (word * 2654435761u) >> (32 - HashBits);
    }

    // Positions are inserted in order, each once, so a chain runs from newest to oldest.
    void Insert(std::uint32_t pos) {
        // Skipping positions already inserted keeps every chain strictly descending; positions too
        // near the end to hash are never inserted.
        if (pos + MinMatch > input_.size() || inserted_ > pos) return;
        const std::uint32_t h = Hash(pos);
        previous_[pos] = head_[h];
        head_[h] = pos;
        inserted_ = pos + 1;
    }

    Match FindMatch(std::uint32_t pos) const {
        Match best;
        const auto size = static_cast<std::uint32_t>(input_.size());
        if (pos + MinMatch > size) return best;
        const std::uint32_t limit = std::min(MaxMatch, size - pos);
        const std::uint8_t* here = input_.data() + pos;
        std::uint32_t candidate = head_[Hash(pos)];
        // Positions not yet inserted are not in the chains: start from the newest one that is.
        for (int depth = 0; candidate != NoPosition && depth < settings_.chainDepth; ++depth) {
            if (candidate >= pos) {
                candidate = previous_[candidate];
                continue;
            }
            const std::uint32_t distance = pos - candidate;
            // Chains run toward older positions, so once one candidate is too far every later one
            // is too.
            if (distance > MaxDistance) break;
            const std::uint8_t* there = input_.data() + candidate;
            // A candidate can only beat the best if it also matches at index best.length, so
            // others are skipped without a full compare; a length may exceed the distance and
            // overlap the current position.
            if (there[best.length] == here[best.length] || best.length == 0) {
                std::uint32_t length = 0;
                while (length < limit && there[length] == here[length]) ++length;
                if (length >= MinMatch &&
                    (length > best.length ||
                     (length == best.length && DistanceBytes(distance) < DistanceBytes(best.distance)))) {
                    best = {length, distance};
                    if (length >= limit || length >= static_cast<std::uint32_t>(settings_.goodEnoughLength)) break;
                }
            }
            candidate = previous_[candidate];
        }
        return best;
    }

    // Bytes saved by the match over writing its bytes as literals.
    int Savings(const Match& match, std::uint32_t pos) const {
        if (match.length < MinMatch) return 0;
        int literalCost = 0;
        for (std::uint32_t i = 0; i < match.length; ++i) literalCost += input_[pos + i] == escape_ ? 2 : 1;
        return literalCost - static_cast<int>(MatchCost(match.length, match.distance));
    }

    void EmitLiteral(std::uint8_t byte) {
        out_.push_back(byte);
        if (byte == escape_) out_.push_back(byte);
    }

    void EmitMatch(const Match& match) {
        const std::uint32_t lengthCode = match.length - MinMatch;
        const bool lengthByte = lengthCode >= 32;
        const std::uint32_t distance = match.distance - 1;
        const std::uint32_t width = DistanceBytes(match.distance) - 1;
        const std::uint32_t code = ((lengthCode & 31) << 3) | (lengthByte ? 4u : 0u) | width;
        out_.push_back(escape_);
        // The code byte never exceeds 248+4+2 = 254, so shifting codes at or above the escape up
        // by one never wraps, and the byte after an escape never equals it, which tells a match
        // from a doubled literal.
        out_.push_back(static_cast<std::uint8_t>(code < escape_ ? code : code + 1));
        if (lengthByte) out_.push_back(static_cast<std::uint8_t>(lengthCode >> 5));
        out_.push_back(static_cast<std::uint8_t>(distance));
        if (width >= 1) out_.push_back(static_cast<std::uint8_t>(distance >> 8));
        if (width == 2) out_.push_back(static_cast<std::uint8_t>(distance >> 16));
    }

    std::span<const std::uint8_t> input_;
    LzEncoderSettings settings_;
    std::uint8_t escape_;
    std::vector<std::uint32_t> head_;
    std::vector<std::uint32_t> previous_;
    std::uint32_t inserted_ = 0;
    std::vector<std::uint8_t> out_;
};

}  // namespace

std::vector<std::uint8_t> EncodeLz(std::span<const std::uint8_t> input, const LzEncoderSettings& settings) {
    return Encoder(input, settings).Run();
}

}  // namespace dxapack
