// The seven trophies: their texts, which are earned, and earning one.
#pragma once

#include <cstdint>

struct CTrophyText {
    const char* name;
    const char* description;  // "$" separates lines
    const char* condition;
};

inline constexpr int TrophyCount = 7;
extern std::int32_t trophies[TrophyCount];  // 0 not earned, anything else earned
extern const CTrophyText trophyTexts[TrophyCount];

// Earns a trophy once, with a yellow line in the message log.
void AwardTrophy(std::int32_t trophy);
