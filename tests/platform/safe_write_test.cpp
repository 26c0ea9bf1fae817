#include "platform/safe_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <span>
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

// The bytes that the next save writes, whatever the file holds.
thread_local std::string bytesToSave;

void TakeBytesToSave(std::span<const unsigned char>, std::span<unsigned char> bytes) {
    std::memcpy(bytes.data(), bytesToSave.data(), std::min(bytes.size(), bytesToSave.size()));
}

bool Save(const std::string& bytes, std::string& why) {
    PreparedSave save;
    bytesToSave = bytes;
    const bool saved = save.Prepare("score.dat", bytes.size(), SaveLines{}) && save.Run(TakeBytesToSave, 2000);
    why = save.Why();
    return saved;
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
void PlaceLarger(const fs::path& folder) { std::ofstream(folder / TemporaryName) << std::string(33, 'p'); }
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
void LargerStays(const fs::path& folder) { EXPECT_EQ(Contents(folder / TemporaryName), std::string(33, 'p')); }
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
                      TemporaryNameCase{"file larger than a save", PlaceLarger, LargerStays, true},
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

// Something else holds the folder's lock (another process, or one that hangs): flock locks
// of separate opens conflict even within one process.
class HeldFolderLock {
public:
    explicit HeldFolderLock(const fs::path& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY)) {
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
    }
    ~HeldFolderLock() { ::close(fd_); }
    HeldFolderLock(const HeldFolderLock&) = delete;
    HeldFolderLock& operator=(const HeldFolderLock&) = delete;
    bool StillHeld() const {
        const int probe = ::open(".", O_RDONLY | O_DIRECTORY);
        const bool blocked = ::flock(probe, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(probe);
        return blocked;
    }

private:
    int fd_;
};

// Keeps every byte that is set in the file, and sets the first byte of its own.
void SetFirstByte(std::span<const unsigned char> current, std::span<unsigned char> bytes) {
    std::fill(bytes.begin(), bytes.end(), '.');
    for (std::size_t i = 0; i < current.size(); ++i) {
        if (current[i] != '.') bytes[i] = current[i];
    }
    bytes[0] = 'A';
}

// A lock that stays held past the wait: the save goes ahead from what the file holds then,
// says so once, never touches the temporary file of the save that may be under way, and
// leaves the lock to its holder.
TEST(SafeWrite, LockHeldPastTheWaitStillSaves) {
    ScratchDir scratch;
    CurrentDirectoryScope inside(scratch.path());
    scratch.Write("score.dat", "..B.....");
    scratch.Write(TemporaryName, "....C...");  // the holder's save, half done
    PreparedSave save;
    ASSERT_TRUE(save.Prepare("score.dat", 8, SaveLines{"waiting\n", "saving unlocked\n", "failed: "}));
    const HeldFolderLock holder(scratch.path());

    ::testing::internal::CaptureStderr();
    const bool saved = save.Run(SetFirstByte, 200);
    const std::string said = ::testing::internal::GetCapturedStderr();

    EXPECT_TRUE(saved) << save.Why();
    EXPECT_EQ(Contents("score.dat"), "A.B.....");
    EXPECT_EQ(said, "saving unlocked\n");
    EXPECT_EQ(Contents(TemporaryName), "....C...");
    EXPECT_TRUE(holder.StillHeld());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{TemporaryName, "score.dat"}));
}

// A save that ran gives the lock back, though its folder stays open for the next one.
TEST(SafeWrite, SaveGivesTheLockBack) {
    ScratchDir scratch;
    CurrentDirectoryScope inside(scratch.path());
    PreparedSave save;
    ASSERT_TRUE(save.Prepare("score.dat", 8, SaveLines{}));
    ASSERT_TRUE(save.Run(SetFirstByte, 200)) << save.Why();
    const int probe = ::open(".", O_RDONLY | O_DIRECTORY);
    EXPECT_EQ(::flock(probe, LOCK_EX | LOCK_NB), 0);
    ::close(probe);
    ASSERT_TRUE(save.Run(SetFirstByte, 200)) << save.Why();
    EXPECT_EQ(Contents("score.dat"), "A.......");
}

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
