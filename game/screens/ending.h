// The ending: the credits scrolling up under the cleared-game heading.
#pragma once

#include <cstdint>

extern const char* const creditLines[];  // ended by a null pointer
extern std::int32_t creditsScroll;

void UpdateEnding();
// The whole ending screen: heading, the character, the credits and the status line.
void DrawEndingScreen();
void DrawCredits();
