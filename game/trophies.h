// The seven trophies and the exhibition room that shows them.
#pragma once

#include <cstdint>

struct CTrophyText {
    const char* name;
    const char* description;  // "$" separates lines
    const char* condition;
};

inline constexpr int kTrophyCount = 7;
extern std::int32_t trophies[kTrophyCount];  // 0 not earned, anything else earned
extern const CTrophyText trophyTexts[kTrophyCount];
extern std::int32_t galleryCursor;  // the selected trophy, 0 to 6

// Earns a trophy once, with a yellow line in the message log.
void AwardTrophy(std::int32_t trophy);
void UpdateGallery();
void DrawGallery();
