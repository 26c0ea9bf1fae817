#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/base/score_file.h"
#include "game/base/trophies.h"

namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh folder of its own, since "score.dat" lives in the current one.
class ScoreFile : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        folder_ = fs::temp_directory_path() / ("murukuno-score-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::current_path(folder_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }

    static void WriteBytes(const std::vector<unsigned char>& bytes) {
        std::ofstream out("score.dat", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static std::vector<unsigned char> ReadBytes() {
        std::ifstream in("score.dat", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path previous_;
    fs::path folder_;
};

// The file's little-endian image of seven flags and a best total.
std::vector<unsigned char> Image(const std::int32_t (&fields)[TrophyCount + 1]) {
    std::vector<unsigned char> bytes;
    for (const std::int32_t field : fields) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<unsigned char>(static_cast<std::uint32_t>(field) >> (8 * i)));
    }
    return bytes;
}

std::vector<unsigned char> Sequence(int count) {
    std::vector<unsigned char> bytes;
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<unsigned char>(i + 1));
    return bytes;
}

TEST_F(ScoreFile, MissingFileGivesZerosAndTheFirstSaveWrites32Bytes) {
    trophies[3] = 5;
    bestScore = 77;
    LoadScore();
    for (const std::int32_t flag : trophies) EXPECT_EQ(flag, 0);
    EXPECT_EQ(bestScore, 0);
    SaveScore();
    EXPECT_EQ(ReadBytes(), std::vector<unsigned char>(32, 0));
}

TEST_F(ScoreFile, ShortFilesFillTheLeadingPartLittleEndian) {
    WriteBytes(Sequence(10));
    LoadScore();
    EXPECT_EQ(trophies[0], 0x04030201);
    EXPECT_EQ(trophies[1], 0x08070605);
    EXPECT_EQ(trophies[2], 0x00000A09);  // cut short: low-order bytes only
    for (int i = 3; i < TrophyCount; ++i) EXPECT_EQ(trophies[i], 0);
    EXPECT_EQ(bestScore, 0);
}

TEST_F(ScoreFile, LongFilesAreReadTo32BytesAndRewrittenAs32) {
    WriteBytes(Sequence(40));
    LoadScore();
    EXPECT_EQ(bestScore, 0x201F1E1D);
    SaveScore();
    const auto written = ReadBytes();
    const auto original = Sequence(40);
    EXPECT_EQ(written, std::vector<unsigned char>(original.begin(), original.begin() + 32));
}

TEST_F(ScoreFile, ValuesRoundTripExactly) {
    // A flag of 7 counts as earned and is written back as 7; a negative best stays.
    std::vector<unsigned char> bytes(32, 0);
    bytes[0] = 7;
    bytes[28] = 0xFE;
    bytes[29] = 0xFF;
    bytes[30] = 0xFF;
    bytes[31] = 0xFF;
    WriteBytes(bytes);
    LoadScore();
    EXPECT_EQ(trophies[0], 7);
    EXPECT_EQ(bestScore, -2);
    AwardTrophy(0);
    EXPECT_EQ(trophies[0], 7);
    SaveScore();
    EXPECT_EQ(ReadBytes(), bytes);
}

TEST_F(ScoreFile, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    const auto original = Sequence(32);
    WriteBytes(original);
    LoadScore();
    trophies[6] = 1;
    bestScore = 999;

    // A file-size limit below 32 bytes makes the write fail, as a full disk would. The
    // signal keeps its default action: the save itself must not let it end the process.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    ASSERT_EQ(std::signal(SIGXFSZ, SIG_DFL), SIG_DFL);
    struct rlimit tight = saved;
    tight.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    SaveScore();
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_EQ(ReadBytes(), original);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"score.dat"});
}

// Replacing the file keeps the permissions that writing it in place would give: an old
// file's own, or the usual ones (under the process's umask) for a new one.
TEST_F(ScoreFile, SavingKeepsTheFilePermissions) {
    const mode_t previousMask = ::umask(022);
    SaveScore();
    const auto created = fs::status("score.dat").permissions();
    fs::permissions("score.dat", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    SaveScore();
    const auto kept = fs::status("score.dat").permissions();
    ::umask(previousMask);

    using fs::perms;
    EXPECT_EQ(created, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
    EXPECT_EQ(kept, perms::owner_read | perms::owner_write | perms::group_read);
}

// Another copy of the game in the same folder saved while this one ran: what either earned
// stays earned, and the higher best total (signed) stands.
TEST_F(ScoreFile, SavingKeepsWhatAnotherGameSavedMeanwhile) {
    struct Case {
        std::int32_t ours[TrophyCount + 1];
        std::int32_t theirs[TrophyCount + 1];
        std::int32_t saved[TrophyCount + 1];
    };
    const Case cases[] = {
        // Trophies from both; a flag earned by both keeps this run's value.
        {{1, 0, 0, 7, 0, 0, 0, 50}, {0, 0, 3, 2, 0, 0, 1, 900}, {1, 0, 3, 7, 0, 0, 1, 900}},
        // Nothing new in the file: exactly this run's values.
        {{-1, 0, 0, 0, 0, 0, 5, 12}, {0, 0, 0, 0, 0, 0, 0, 0}, {-1, 0, 0, 0, 0, 0, 5, 12}},
        // Negative best totals compare signed.
        {{0, 0, 0, 0, 0, 0, 0, -5}, {0, 0, 0, 0, 0, 0, 0, -7}, {0, 0, 0, 0, 0, 0, 0, -5}},
        {{0, 0, 0, 0, 0, 0, 0, -5}, {0, 0, 0, 0, 0, 0, 0, 3}, {0, 0, 0, 0, 0, 0, 0, 3}},
    };
    for (const Case& c : cases) {
        fs::remove("score.dat");
        LoadScore();
        for (int i = 0; i < TrophyCount; ++i) trophies[i] = c.ours[i];
        bestScore = c.ours[TrophyCount];
        WriteBytes(Image(c.theirs));
        SaveScore();
        EXPECT_EQ(ReadBytes(), Image(c.saved));
    }
}

}  // namespace
