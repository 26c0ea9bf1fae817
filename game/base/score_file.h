// "score.dat": the trophy flags and the best mini-game total, kept across runs.
#pragma once

#include <cstdint>

extern std::int32_t bestScore;

// Reads "score.dat" over zeroed flags and best total; a missing file leaves the zeros. One
// that exists but cannot be read (or is no regular file) leaves them too, with one line on
// stderr, and is then never replaced. Takes in the scores that saves without their turn
// left beside the file. Makes the save ready for SaveScoreAtAbruptEnd.
void LoadScore();
// Writes "score.dat" so that a failure part-way leaves the previous file intact, keeping
// what another copy of the game saved there meanwhile. false when this run's score was not
// saved: a failure is one line on stderr; a file kept since the start was said at the start.
// A save waits for another one under way (a line on stderr says so when it takes a while)
// up to 30 s; then it leaves the score beside the file, never replacing it, and the next
// save or start takes that in.
bool SaveScore();
// SaveScore from where nothing may allocate (a signal handler): the save made ready by
// LoadScore, waiting at most 2 s for another one. A failure is one line on stderr.
void SaveScoreAtAbruptEnd();
