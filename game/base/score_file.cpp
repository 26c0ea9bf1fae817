#include "game/base/score_file.h"

#include <cstdio>
#include <cstring>

#include "game/base/trophies.h"
#include "platform/safe_write.h"
#include "platform/win_path.h"

std::int32_t bestScore = 0;

namespace {

const char kScorePath[] = "score.dat";
constexpr std::size_t kScoreBytes = 4 * (kTrophyCount + 1);

std::int32_t ReadLittleEndian(const unsigned char* p) {
    const std::uint32_t value = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    return static_cast<std::int32_t>(value);
}

void WriteLittleEndian(unsigned char* p, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(bits >> (8 * i));
}

}  // namespace

void LoadScore() {
    // The file's bytes, up to 32, lie over a zeroed image: a short file fills the
    // leading part, a value cut short keeps the bytes it has as its low-order bytes.
    unsigned char image[kScoreBytes] = {};
    if (std::FILE* file = OpenGameFile(kScorePath, "rb")) {
        const std::size_t got = std::fread(image, 1, kScoreBytes, file);
        static_cast<void>(got);
        std::fclose(file);
    }
    for (int i = 0; i < kTrophyCount; ++i) trophies[i] = ReadLittleEndian(image + 4 * i);
    bestScore = ReadLittleEndian(image + 4 * kTrophyCount);
}

void SaveScore() {
    unsigned char image[kScoreBytes];
    for (int i = 0; i < kTrophyCount; ++i) WriteLittleEndian(image + 4 * i, trophies[i]);
    WriteLittleEndian(image + 4 * kTrophyCount, bestScore);
    // A failed write is not reported to the player; the previous file then stays whole.
    static_cast<void>(ReplaceFileSafely(kScorePath, image, sizeof image));
}
