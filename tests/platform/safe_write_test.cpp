#include "platform/safe_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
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
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <thread>
#include <utility>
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

void OwnBytesToSave(std::span<unsigned char> bytes) {
    std::memcpy(bytes.data(), bytesToSave.data(), std::min(bytes.size(), bytesToSave.size()));
}
void IgnoreTheirs(std::span<const unsigned char>, std::span<unsigned char>) {}
constexpr SaveMerge TakeBytesToSave{OwnBytesToSave, IgnoreTheirs};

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

// Sets the first byte of its own, and keeps every byte that is set in another save's.
void SetFirstByte(std::span<unsigned char> bytes) {
    std::fill(bytes.begin(), bytes.end(), '.');
    bytes[0] = 'A';
}
void KeepSetBytes(std::span<const unsigned char> theirs, std::span<unsigned char> bytes) {
    for (std::size_t i = 0; i < theirs.size(); ++i) {
        if (theirs[i] != '.') bytes[i] = theirs[i];
    }
}
constexpr SaveMerge FirstByteKeepingOthers{SetFirstByte, KeepSetBytes};

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A lock that stays held past the wait: the save says so once and leaves what it keeps
// beside the file under a name of its own, since the holder may still rename after it; it
// never touches the file, nor the temporary file of the save under way, nor the lock. The
// next save that has the lock takes in both what was left and what the holder had
// written in full, and removes them.
TEST(SafeWrite, LockHeldPastTheWaitLeavesTheSaveAside) {
    ScratchDir scratch;
    CurrentDirectoryScope inside(scratch.path());
    scratch.Write("score.dat", "..B.....");
    scratch.Write(TemporaryName, "....C...");  // the holder's save, written but not renamed
    PreparedSave save;
    ASSERT_TRUE(save.Prepare("score.dat", 8, SaveLines{"waiting\n", "left aside\n", "failed: "}));
    {
        const HeldFolderLock holder(scratch.path());
        ::testing::internal::CaptureStderr();
        const bool saved = save.Run(FirstByteKeepingOthers, 200);
        const std::string said = ::testing::internal::GetCapturedStderr();

        EXPECT_TRUE(saved) << save.Why();
        EXPECT_EQ(said, "left aside\n");
        EXPECT_EQ(Contents("score.dat"), "..B.....");
        EXPECT_EQ(Contents(TemporaryName), "....C...");
        EXPECT_TRUE(holder.StillHeld());
        const std::string ownName = std::string(TemporaryName) + "-" + std::to_string(::getpid());
        EXPECT_EQ(Names(scratch.path()), (std::vector<std::string>{TemporaryName, ownName, "score.dat"}));
        EXPECT_EQ(Contents(ownName), "A.B.....");
    }
    scratch.Write("score.dat", ".......H");  // the holder's rename, which came later

    PreparedSave next;
    ASSERT_TRUE(next.Prepare("score.dat", 8, SaveLines{}));
    bytesToSave = "........";
    ASSERT_TRUE(next.Run(SaveMerge{OwnBytesToSave, KeepSetBytes}, 200)) << next.Why();
    EXPECT_EQ(Contents("score.dat"), "A.B.C..H");
    EXPECT_EQ(Names(scratch.path()), (std::vector<std::string>{"score.dat"}));
}

// What lies at names near the save's own, or at its own names but is not what a save leaves
// (another size, a link, a second name), is neither taken in nor removed; what is, is both.
TEST(SafeWrite, OnlyWhatSavesLeftIsTakenIn) {
    ScratchDir scratch;
    CurrentDirectoryScope inside(scratch.path());
    const std::string usual = TemporaryName;
    struct Placed {
        std::string name;
        std::string contents;
        bool takenIn;
    };
    const std::vector<Placed> placed = {
        {usual + "-4242", "B.......", true},
        {usual + "-4242-7", ".C......", true},
        {usual + "-4243", "..D.....x", false},  // a byte more than a save
        {usual + "-4244", "...E...", false},    // a byte less
        {usual + "-04245", "....F...", false},
        {usual + "-4246-7-8", ".....G..", false},
        {usual + "-4247x", "......H.", false},
        {usual + "-", ".......I", false},
        {usual + "--4248", "J.......", false},
        {"score.dat.murukuno-save-4249", ".K......", false},
        {".other.dat.murukuno-save-4250", "..L.....", false},
    };
    for (const Placed& file : placed) scratch.Write(file.name, file.contents);
    scratch.Write("notes.txt", "...M....");
    fs::create_hard_link("notes.txt", usual + "-4251");
    scratch.Write("more-notes.txt", "....N...");
    fs::create_symlink("more-notes.txt", usual + "-4252");

    PreparedSave save;
    ASSERT_TRUE(save.Prepare("score.dat", 8, SaveLines{}));
    bytesToSave = "........";
    ASSERT_TRUE(save.Run(SaveMerge{OwnBytesToSave, KeepSetBytes}, 200)) << save.Why();
    EXPECT_EQ(Contents("score.dat"), "BC......");
    for (const Placed& file : placed) {
        EXPECT_EQ(fs::exists(file.name), !file.takenIn) << file.name;
        if (!file.takenIn) {
            EXPECT_EQ(Contents(file.name), file.contents) << file.name;
        }
    }
    EXPECT_TRUE(fs::equivalent("notes.txt", usual + "-4251"));
    EXPECT_EQ(fs::read_symlink(usual + "-4252"), "more-notes.txt");
}

// Two threads of one process save through one PreparedSave (the game's end, and an abrupt
// end on a display library's thread): the lock on their shared folder does not keep them
// apart, so the second waits for the first within its bound and otherwise gives up,
// touching nothing the first is using.
TEST(SafeWrite, SavesOfOneProcessTakeTurns) {
    ScratchDir scratch;
    CurrentDirectoryScope inside(scratch.path());
    static std::atomic<bool> firstInside{false};
    static std::atomic<bool> firstMayGoOn{false};
    firstInside = false;
    firstMayGoOn = false;
    PreparedSave save;
    ASSERT_TRUE(save.Prepare("score.dat", 8, SaveLines{}));

    // The first save stops while it makes its bytes, the folder's lock taken.
    const SaveMerge held{[](std::span<unsigned char> bytes) {
                             std::fill(bytes.begin(), bytes.end(), 'f');
                             firstInside = true;
                             while (!firstMayGoOn) std::this_thread::yield();
                         },
                         IgnoreTheirs};
    bool firstSaved = false;
    std::thread first([&] { firstSaved = save.Run(held, 2000); });
    while (!firstInside) std::this_thread::yield();

    bytesToSave = std::string(8, 's');
    EXPECT_FALSE(save.Run(TakeBytesToSave, 100));
    EXPECT_NE(std::string(save.Why()), "");
    EXPECT_EQ(Names(scratch.path()), std::vector<std::string>{});

    // Made ready afresh meanwhile (the game's end does so): the first's memory is freed only
    // after it is done.
    std::thread again([&] { save.Prepare("score.dat", 8, SaveLines{}); });
    firstMayGoOn = true;
    first.join();
    again.join();
    EXPECT_TRUE(firstSaved) << save.Why();
    EXPECT_EQ(Contents("score.dat"), std::string(8, 'f'));
    EXPECT_TRUE(save.Run(TakeBytesToSave, 2000)) << save.Why();
    EXPECT_EQ(Contents("score.dat"), std::string(8, 's'));
}

// A score.dat reached by a chain of links, each relative to its own folder, whose joined
// paths are longer than any one path may be: the save follows them link by link and
// replaces the file at the end of the chain, leaving every link a link.
TEST(SafeWrite, ChainOfLinksPastTheLongestPath) {
    ScratchDir scratch;
    CurrentDirectoryScope inside(scratch.path());
    std::string deep;  // eight folders of 200 letters each
    for (int i = 0; i < 8; ++i) deep += std::string(200, static_cast<char>('a' + i)) + "/";
    const std::vector<std::pair<std::string, std::string>> links = {
        {"score.dat", deep + "next"}, {"next", deep + "last"}, {"last", deep + "score.dat"}};
    // Made and seen from inside each folder in turn, since their whole paths are too long
    // to name; removed so too.
    std::vector<std::unique_ptr<CurrentDirectoryScope>> down;
    for (const auto& [name, target] : links) {
        fs::create_symlink(target, name);
        fs::create_directories(deep);
        down.push_back(std::make_unique<CurrentDirectoryScope>(deep));
    }
    std::ofstream("score.dat") << "old.....";
    ASSERT_GT(fs::current_path().string().size(), static_cast<std::size_t>(PATH_MAX));
    while (!down.empty()) down.pop_back();  // back up in turn

    std::string why;
    EXPECT_TRUE(Save("new.....", why)) << why;
    EXPECT_TRUE(fs::is_symlink("score.dat"));
    for (std::size_t level = 0; level < links.size(); ++level) {
        EXPECT_TRUE(fs::is_symlink(links[level].first)) << links[level].first;
        down.push_back(std::make_unique<CurrentDirectoryScope>(deep));
    }
    EXPECT_EQ(Contents("score.dat"), "new.....");
    const std::string top = deep.substr(0, deep.find('/'));
    while (!down.empty()) {
        down.pop_back();
        fs::remove_all(top);
    }
}

// A save that ran gives the lock back, though its folder stays open for the next one.
TEST(SafeWrite, SaveGivesTheLockBack) {
    ScratchDir scratch;
    CurrentDirectoryScope inside(scratch.path());
    PreparedSave save;
    ASSERT_TRUE(save.Prepare("score.dat", 8, SaveLines{}));
    ASSERT_TRUE(save.Run(FirstByteKeepingOthers, 200)) << save.Why();
    const int probe = ::open(".", O_RDONLY | O_DIRECTORY);
    EXPECT_EQ(::flock(probe, LOCK_EX | LOCK_NB), 0);
    ::close(probe);
    ASSERT_TRUE(save.Run(FirstByteKeepingOthers, 200)) << save.Why();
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
