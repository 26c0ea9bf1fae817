// "score.dat": the trophy flags and the best mini-game total, kept across runs.
#pragma once

#include <cstdint>

extern std::int32_t bestScore;

// Reads "score.dat" over zeroed flags and best total; a missing file leaves the zeros.
void LoadScore();
// Writes "score.dat" so that a failure part-way leaves the previous file intact.
void SaveScore();
