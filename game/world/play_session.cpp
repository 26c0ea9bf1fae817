/*
 * Defines the session values with their values before any game starts.
 */
#include "game/world/play_session.h"

std::int32_t lives = 0;
std::int32_t stage = 0;
std::int32_t playStatus = PlayPlaying;
std::uint8_t prizeTaken = 0;
std::uint8_t missed = 0;
std::int32_t spawnTick = 0;
