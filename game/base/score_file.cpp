#include "game/base/score_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "game/base/trophies.h"
#include "platform/kit.h"
#include "platform/safe_write.h"
#include "platform/win_path.h"

std::int32_t bestScore = 0;

namespace {

const char ScorePath[] = "score.dat";
constexpr std::size_t ScoreBytes = 4 * (TrophyCount + 1);
// Set when score.dat exists but could not be read at start.
bool scoreFileKept = false;

std::int32_t ReadLittleEndian(const unsigned char* p) {
    const std::uint32_t value = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    return static_cast<std::int32_t>(value);
}

void WriteLittleEndian(unsigned char* p, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(bits >> (8 * i));
}

// A queue of saves on a slow disk (a few copies of the game ending together on a USB stick
// or a network folder) takes seconds: the player's progress is worth waiting for.
constexpr int LockWaitMilliseconds = 30000;
// At an abrupt end the kit ends the process once the handler has run for
// AbruptEndBoundSeconds: the wait leaves the write most of that time.
constexpr int AbruptLockWaitMilliseconds = 2000;
static_assert(AbruptLockWaitMilliseconds < 1000 * static_cast<int>(AbruptEndBoundSeconds) / 2);

// Made ready when the score is read, so that an abrupt end needs no memory to save it.
PreparedSave scoreSave;

// What this run keeps.
void OwnScore(std::span<unsigned char> bytes) {
    for (int i = 0; i < TrophyCount; ++i) WriteLittleEndian(bytes.data() + 4 * i, trophies[i]);
    WriteLittleEndian(bytes.data() + 4 * TrophyCount, bestScore);
}

// Another copy of the game in this folder may have saved since this one started, or left
// its save beside the file: what either earned stays earned, and the higher best total
// stands. Alone in the folder, the file still holds what this run loaded, so the bytes are
// this run's own.
void KeepBoth(std::span<const unsigned char> current, std::span<unsigned char> bytes) {
    unsigned char theirs[ScoreBytes] = {};
    if (!current.empty()) std::memcpy(theirs, current.data(), std::min(current.size(), sizeof theirs));
    for (int i = 0; i < TrophyCount; ++i) {
        if (ReadLittleEndian(bytes.data() + 4 * i) == 0) {
            WriteLittleEndian(bytes.data() + 4 * i, ReadLittleEndian(theirs + 4 * i));
        }
    }
    WriteLittleEndian(bytes.data() + 4 * TrophyCount, std::max(ReadLittleEndian(bytes.data() + 4 * TrophyCount),
                                                               ReadLittleEndian(theirs + 4 * TrophyCount)));
}

constexpr SaveMerge ScoreMerge{OwnScore, KeepBoth};

void PrepareScoreSave() {
    // Named in full: in a folder that is not the player's, "Permission denied" alone would
    // not say where.
    const std::string where = platform::DescribeHostPath(ScorePath);
    scoreSave.Prepare(ScorePath, ScoreBytes,
                      SaveLines{"murukuno: waiting to save the score to " + where + ": its folder is locked\n",
                                "murukuno: the folder of " + where +
                                    " is still locked: the score is left beside it for the next save to take in\n",
                                "murukuno: the score was not saved to " + where + ": "});
}

bool RunScoreSave(int lockWaitMilliseconds) {
    if (scoreFileKept) return false;
    // A failed write leaves the previous file whole.
    if (scoreSave.Run(ScoreMerge, lockWaitMilliseconds)) return true;
    scoreSave.ReportFailure();
    return false;
}

}  // namespace

void LoadScore() {
    // The file's bytes, up to 32, lie over a zeroed image: a short file fills the
    // leading part, a value cut short keeps the bytes it has as its low-order bytes.
    unsigned char image[ScoreBytes] = {};
    std::size_t got = 0;
    std::string why;
    scoreFileKept = ReadSmallFile(ScorePath, image, ScoreBytes, got, why) == SmallFileRead::Unreadable;
    if (scoreFileKept) {
        // Whatever the player keeps there is theirs: it is neither read nor replaced.
        std::memset(image, 0, sizeof image);
        std::fprintf(stderr,
                     "murukuno: cannot read %s (%s); it is kept as it is and this run's score will not be saved\n",
                     ScorePath, why.c_str());
    }
    PrepareScoreSave();
    // What copies of the game that could not save in their turn left beside the file is
    // this run's too, and goes into the file now when no other save is under way.
    const bool leftSaves = !scoreFileKept && scoreSave.FoldLeftSaves(ScoreMerge, image) > 0;
    for (int i = 0; i < TrophyCount; ++i) trophies[i] = ReadLittleEndian(image + 4 * i);
    bestScore = ReadLittleEndian(image + 4 * TrophyCount);
    if (leftSaves) scoreSave.RunIfFree(ScoreMerge);
}

bool SaveScore() {
    if (scoreFileKept) return false;
    // Made ready afresh: the player may have moved score.dat or its link during the game.
    PrepareScoreSave();
    return RunScoreSave(LockWaitMilliseconds);
}

void SaveScoreAtAbruptEnd() { RunScoreSave(AbruptLockWaitMilliseconds); }
