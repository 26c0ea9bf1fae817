// The scrambling key of an archive: how a key string becomes the 12 bytes that every
// byte of an archive file is XORed with, and the fixed choices behind it. The packing
// tool includes this same header, so reader and writer can never disagree.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int ArchiveKeyLength = 12;

// Stands in for every key byte when no key string is set (before the position step).
inline constexpr std::uint8_t ArchiveKeyFiller = 0xA7;

// Tried when the key in force does not reveal the signature; used as it stands.
inline constexpr std::array<std::uint8_t, ArchiveKeyLength> DefaultArchiveKey = {0x6B, 0x2E, 0xD1, 0x94, 0x38, 0xF5,
                                                                                 0x0A, 0x7C, 0xB3, 0x51, 0xE8, 0x26};

// Step of the per-position transformation. Each position applies its two steps in turn
// (None for a position that needs only one).
enum class KeyStep : std::uint8_t { None, Invert, SwapNibbles, RotateRight, Xor };

struct KeyPositionRule {
    KeyStep first;
    std::uint8_t firstValue;  // bit count for RotateRight, constant for Xor
    KeyStep second;
    std::uint8_t secondValue;
};

// Mixing each position differently keeps a short repeated key string from showing up as
// a repeating pattern in the scrambled file.
inline constexpr std::array<KeyPositionRule, ArchiveKeyLength> KeyPositionRules = {{
    {KeyStep::Invert, 0, KeyStep::None, 0},
    {KeyStep::SwapNibbles, 0, KeyStep::None, 0},
    {KeyStep::RotateRight, 3, KeyStep::None, 0},
    {KeyStep::Xor, 0x5B, KeyStep::None, 0},
    {KeyStep::Invert, 0, KeyStep::RotateRight, 5},
    {KeyStep::SwapNibbles, 0, KeyStep::Xor, 0x3C},
    {KeyStep::RotateRight, 1, KeyStep::None, 0},
    {KeyStep::Xor, 0xC9, KeyStep::None, 0},
    {KeyStep::RotateRight, 6, KeyStep::Xor, 0x17},
    {KeyStep::Xor, 0x6D, KeyStep::Invert, 0},
    {KeyStep::SwapNibbles, 0, KeyStep::RotateRight, 2},
    {KeyStep::Xor, 0xE4, KeyStep::Invert, 0},
}};

// Fills key[12] from a zero-terminated key string; null (or an empty string) means none.
void ExpandArchiveKey(const char* keyString, std::uint8_t* key);

// XORs count bytes with the key by their archive-file offsets, starting at position.
// The same call scrambles and unscrambles.
void UnscrambleArchiveBytes(void* buffer, std::uint32_t count, std::uint32_t position, const std::uint8_t* key);
