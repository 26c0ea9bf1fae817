#include "archive/archive_key.h"

#include <cstring>

namespace {

std::uint8_t ApplyKeyStep(std::uint8_t byte, KeyStep step, std::uint8_t value) {
    switch (step) {
    case KeyStep::None:
        return byte;
    case KeyStep::Invert:
        return static_cast<std::uint8_t>(~byte);
    case KeyStep::SwapNibbles:
        return static_cast<std::uint8_t>((byte << 4) | (byte >> 4));
    case KeyStep::RotateRight:
        value &= 7;
        return value == 0 ? byte : static_cast<std::uint8_t>((byte >> value) | (byte << (8 - value)));
    case KeyStep::Xor:
        return static_cast<std::uint8_t>(byte ^ value);
    }
    return byte;
}

// Eight keys make 96 bytes, which the compiler turns into whole vector registers; the AVX2
// clone is chosen at run time where the processor has it.
constexpr std::uint32_t WideBlock = 8 * ArchiveKeyLength;

[[gnu::target_clones("avx2", "default")]] std::uint32_t XorWideBlocks(std::uint8_t* __restrict bytes,
                                                                      std::uint32_t count,
                                                                      const std::uint8_t* __restrict pattern) {
    const std::uint32_t blocks = count / WideBlock;
    for (std::uint32_t b = 0; b < blocks; ++b) {
        std::uint8_t* __restrict block = bytes + std::size_t{b} * WideBlock;
        for (std::size_t j = 0; j < WideBlock; ++j) block[j] ^= pattern[j];
    }
    return blocks * WideBlock;
}

}  // namespace

void ExpandArchiveKey(const char* keyString, std::uint8_t* key) {
    std::size_t length = keyString == nullptr ? 0 : std::strlen(keyString);
    if (length == 0) {
        // An empty string has nothing to repeat: it counts as no key string at all.
        std::memset(key, ArchiveKeyFiller, ArchiveKeyLength);
    } else {
        // Whole copies while they fit, then the first 12 mod L characters: together that
        // is simply the string repeated cyclically.
        for (int i = 0; i < ArchiveKeyLength; ++i)
            key[i] = static_cast<std::uint8_t>(keyString[static_cast<std::size_t>(i) % length]);
    }
    for (int i = 0; i < ArchiveKeyLength; ++i) {
        const KeyPositionRule& rule = KeyPositionRules[static_cast<std::size_t>(i)];
        key[i] = ApplyKeyStep(ApplyKeyStep(key[i], rule.first, rule.firstValue), rule.second, rule.secondValue);
    }
}

void UnscrambleArchiveBytes(void* buffer, std::uint32_t count, std::uint32_t position, const std::uint8_t* key) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::uint32_t i = 0;
    // Single bytes until the file offset is a whole number of keys in.
    while (i < count && (position + i) % ArchiveKeyLength != 0) {
        bytes[i] ^= key[(position + i) % ArchiveKeyLength];
        ++i;
    }
    // Whole runs of eight keys first, then single keys as three 32-bit words: the same
    // bytes as the byte rule, at nearly the speed of a copy.
    std::uint8_t pattern[WideBlock];
    for (std::uint32_t k = 0; k < WideBlock; k += ArchiveKeyLength) std::memcpy(pattern + k, key, ArchiveKeyLength);
    i += XorWideBlocks(bytes + i, count - i, pattern);
    std::uint32_t keyWords[3];
    std::memcpy(keyWords, key, sizeof keyWords);
    for (; count - i >= ArchiveKeyLength; i += ArchiveKeyLength) {
        std::uint32_t words[3];
        std::memcpy(words, bytes + i, sizeof words);
        words[0] ^= keyWords[0];
        words[1] ^= keyWords[1];
        words[2] ^= keyWords[2];
        std::memcpy(bytes + i, words, sizeof words);
    }
    for (; i < count; ++i) bytes[i] ^= key[(position + i) % ArchiveKeyLength];
}
