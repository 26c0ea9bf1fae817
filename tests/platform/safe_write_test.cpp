#include "platform/safe_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

const char TemporaryName[] = ".score.dat.murukuno-save";

std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Save(const std::string& bytes, std::string& why) {
    return ReplaceFileSafely("score.dat", bytes.data(), bytes.size(), why);
}

// Whatever lies at the temporary name when a save starts: the save neither writes through
// it nor fails because of it, and the player's other file stays whole.
struct TemporaryNameCase {
    const char* label;
    void (*place)(const fs::path& folder);
    void (*check)(const fs::path& folder);  // what is left at the name afterwards
    bool staysAtName;                       // not the save's own to remove
    bool needsRoot = false;
};

void PrintTo(const TemporaryNameCase& kind, std::ostream* out) { *out << kind.label; }

void PlaceLeftover(const fs::path& folder) { std::ofstream(folder / TemporaryName) << "half a save"; }
void PlaceHardLink(const fs::path& folder) { fs::create_hard_link(folder / "notes.txt", folder / TemporaryName); }
void PlaceSymlink(const fs::path& folder) { fs::create_symlink("notes.txt", folder / TemporaryName); }
void PlaceDanglingSymlink(const fs::path& folder) { fs::create_symlink("nowhere/file", folder / TemporaryName); }
void PlaceFolder(const fs::path& folder) {
    fs::create_directory(folder / TemporaryName);
    std::ofstream(folder / TemporaryName / "inside.txt") << "kept";
}
void PlaceOthersFile(const fs::path& folder) {
    std::ofstream(folder / TemporaryName) << "someone else's";
    ASSERT_EQ(::chown((folder / TemporaryName).c_str(), 65534, 65534), 0);
}

void LeftoverIsGone(const fs::path& folder) { EXPECT_FALSE(fs::exists(fs::symlink_status(folder / TemporaryName))); }
void HardLinkStays(const fs::path& folder) {
    EXPECT_TRUE(fs::equivalent(folder / TemporaryName, folder / "notes.txt"));
}
void SymlinkStays(const fs::path& folder) { EXPECT_EQ(fs::read_symlink(folder / TemporaryName), "notes.txt"); }
void DanglingSymlinkStays(const fs::path& folder) {
    EXPECT_EQ(fs::read_symlink(folder / TemporaryName), "nowhere/file");
}
void FolderStays(const fs::path& folder) { EXPECT_EQ(Contents(folder / TemporaryName / "inside.txt"), "kept"); }
void OthersFileStays(const fs::path& folder) {
    EXPECT_EQ(Contents(folder / TemporaryName), "someone else's");
    struct stat info {};
    ASSERT_EQ(::stat((folder / TemporaryName).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
}

class TemporaryNameTaken : public ::testing::TestWithParam<TemporaryNameCase> {};

TEST_P(TemporaryNameTaken, SavesWithoutTouchingIt) {
    const TemporaryNameCase& kind = GetParam();
    if (kind.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "it takes root to give a file to another user";
    ScratchDir scratch;
    CurrentDirectoryScope inside(scratch.path());
    scratch.Write("notes.txt", "the player's notes");
    scratch.Write("score.dat", std::string(32, 'o'));
    kind.place(scratch.path());

    // Two saves in a row: the first meets the thing, the second whatever the first left.
    for (const char fill : {'a', 'b'}) {
        std::string why;
        EXPECT_TRUE(Save(std::string(32, fill), why)) << kind.label << ": " << why;
        EXPECT_EQ(Contents("score.dat"), std::string(32, fill)) << kind.label;
        EXPECT_EQ(Contents("notes.txt"), "the player's notes") << kind.label;
    }
    EXPECT_FALSE(fs::is_symlink("score.dat")) << kind.label;
    kind.check(scratch.path());

    // Nothing else of the save's is left in the folder.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {"notes.txt", "score.dat"};
    if (kind.staysAtName) expected.insert(expected.begin(), TemporaryName);
    EXPECT_EQ(names, expected) << kind.label;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TemporaryNameTaken,
    ::testing::Values(TemporaryNameCase{"leftover", PlaceLeftover, LeftoverIsGone, false},
                      TemporaryNameCase{"hard link", PlaceHardLink, HardLinkStays, true},
                      TemporaryNameCase{"symlink", PlaceSymlink, SymlinkStays, true},
                      TemporaryNameCase{"dangling symlink", PlaceDanglingSymlink, DanglingSymlinkStays, true},
                      TemporaryNameCase{"folder", PlaceFolder, FolderStays, true},
                      TemporaryNameCase{"another user's file", PlaceOthersFile, OthersFileStays, true, true}),
    [](const ::testing::TestParamInfo<TemporaryNameCase>& param) {
        std::string name;
        for (const char c : std::string(param.param.label))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// Two saves of one file at the same moment (two copies of the game in one folder): each
// waits for the other instead of giving up, and the file is always one of them whole.
TEST(SafeWrite, SavesAtTheSameMomentAllSucceed) {
    ScratchDir scratch;
    CurrentDirectoryScope inside(scratch.path());
    constexpr int Rounds = 50;
    std::atomic<int> failures{0};
    std::string firstFailure;
    std::atomic<bool> reported{false};
    auto saver = [&](char fill) {
        for (int i = 0; i < Rounds; ++i) {
            std::string why;
            if (!Save(std::string(32, fill), why)) {
                if (!reported.exchange(true)) firstFailure = why;
                ++failures;
            }
        }
    };
    std::thread first(saver, 'x');
    std::thread second(saver, 'y');
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0) << firstFailure;
    const std::string last = Contents("score.dat");
    EXPECT_TRUE(last == std::string(32, 'x') || last == std::string(32, 'y')) << last;
}

}  // namespace
