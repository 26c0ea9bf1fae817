/*
 * Tests the DiskFile reader in both modes selected by OpenDiskFile's fourth argument: 0 and 1,
 * which the suite names Sync and Async. Each test writes known bytes to a scratch file and checks
 * return values and TellDiskFile positions at once. It reads the buffer only after WaitUntilIdle,
 * because in the asynchronous mode ReadDiskFile returns before the bytes arrive. The item count
 * and the new position are settled when a read is issued, and a reader thread later fills the
 * buffers in the order the reads were issued. Handles held through DiskFilePtr are closed by
 * CloseDiskFile when they leave scope.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <future>
#include <numeric>
#include <string>
#include <thread>  // steady_clock too: <chrono> has text the Shift-JIS build cannot take
#include <vector>

#include "platform/inspect.h"
#include "platform/kit.h"
#include "platform/scratch_dir.h"

namespace {

// Byte i is (i * 7 + seed) & 0xFF, so a misplaced offset shows up in a comparison. For example, i
// = 3 with seed 3 gives 24, and the pattern repeats only every 256 bytes.
std::string Bytes(std::size_t count, int seed = 0) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed)) & 0xFF);
    }
    return bytes;
}

// Until the reader thread has carried out every read issued. It may get little time on a
// loaded machine; the bound only keeps a reader that never gets there from hanging.
void WaitUntilIdle(DiskFile* file) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // IsDiskFileIdle gives 0 while reads are pending, so only 0 keeps the loop polling; 1, or -1
    // for a null handle, ends it at once.
    while (IsDiskFileIdle(file) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Lets DiskFilePtr release a handle through CloseDiskFile instead of delete; the close result is
// dropped there.
struct DiskFileDeleter {
    void operator()(DiskFile* file) const { CloseDiskFile(file); }
};
using DiskFilePtr = std::unique_ptr<DiskFile, DiskFileDeleter>;

// Every behaviour but the timing is the same for both modes.
class DiskFileModes : public ::testing::TestWithParam<int> {
protected:
    // Each test gets a fresh 100-byte file built by Bytes(100), whose path is kept as a string for
    // OpenDiskFile.
    DiskFileModes() : contents(Bytes(100)) { path = scratch.Write("data.bin", contents).string(); }

    // Every OpenDiskFile call in this file passes 0 and 1 as the second and third arguments; only
    // the mode varies.
    DiskFilePtr Open() { return DiskFilePtr(OpenDiskFile(path.c_str(), 0, 1, GetParam())); }

    // The bytes of a finished read, seen after the reader is idle.
    std::string Arrived(DiskFile* file, const std::vector<char>& buffer, std::size_t count) {
        // count may exceed the bytes read, so that the unwritten '#' bytes after them are checked
        // as well.
        WaitUntilIdle(file);
        return std::string(buffer.data(), count);
    }

    ScratchDir scratch;
    std::string contents;
    std::string path;
};

TEST_P(DiskFileModes, ReadsWholeItemsAndSetsTheEndFlag) {
    DiskFilePtr file = Open();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(TellDiskFile(file.get()), 0);
    // '#' marks every byte that no read wrote.
    std::vector<char> buffer(128, '#');

    // The result counts whole items: 30-byte items, 10 asked, 100 bytes in the file gives 3 items,
    // 90 bytes, and position 90.
    EXPECT_EQ(ReadDiskFile(buffer.data(), 30, 10, file.get()), 3u);  // 90 of 100 bytes
    EXPECT_EQ(TellDiskFile(file.get()), 90);
    // A short read of 3 out of 10 items does not set the end flag.
    EXPECT_EQ(IsDiskFileEof(file.get()), 0);
    EXPECT_EQ(Arrived(file.get(), buffer, 90), contents.substr(0, 90));
    EXPECT_EQ(buffer[90], '#');

    buffer.assign(128, '#');
    // 10 bytes are left and items are 4 bytes, so 2 of the 3 items fit: 8 bytes, and position 90 +
    // 8 = 98.
    EXPECT_EQ(ReadDiskFile(buffer.data(), 4, 3, file.get()), 2u);  // 10 left: two whole items
    EXPECT_EQ(TellDiskFile(file.get()), 98);
    // The ninth byte stays '#': the part of the third item that exists is not copied.
    EXPECT_EQ(Arrived(file.get(), buffer, 9), contents.substr(90, 8) + "#");
    EXPECT_EQ(IsDiskFileEof(file.get()), 0);

    buffer.assign(128, '#');
    EXPECT_EQ(ReadDiskFile(buffer.data(), 4, 1, file.get()), 0u);  // 2 left: no whole item
    // The 2 trailing bytes are not consumed by a read that gets no whole item.
    EXPECT_EQ(TellDiskFile(file.get()), 98);
    // The flag is set only now, when not one whole item fits, and not at the short reads before.
    EXPECT_EQ(IsDiskFileEof(file.get()), -1);
    EXPECT_EQ(Arrived(file.get(), buffer, 4), "####");

    EXPECT_EQ(ReadDiskFile(buffer.data(), 1, 2, file.get()), 2u);  // the flag does not block reading
    EXPECT_EQ(Arrived(file.get(), buffer, 2), contents.substr(98, 2));
    // A successful seek returns 0 and clears the end flag.
    EXPECT_EQ(SeekDiskFile(file.get(), 0, 0), 0);
    EXPECT_EQ(IsDiskFileEof(file.get()), 0);
    // A zero item size or zero count reads nothing, returns 0 and leaves the flag clear.
    EXPECT_EQ(ReadDiskFile(buffer.data(), 0, 5, file.get()), 0u);
    EXPECT_EQ(ReadDiskFile(buffer.data(), 5, 0, file.get()), 0u);
    EXPECT_EQ(IsDiskFileEof(file.get()), 0);
}

TEST_P(DiskFileModes, SeeksFromEachOrigin) {
    DiskFilePtr file = Open();
    ASSERT_NE(file, nullptr);
    struct Case {
        std::int64_t offset;
        int origin;
        int result;
        std::int64_t position;
    };
    // Each case starts where the previous one left the position: 40, 50+... that is 40, then +10 =
    // 50, -20 = 30, end = 100, end-1 = 99. The three failing cases (a negative start offset, 99 -
    // 200, and unknown origin 3) return -1 and keep 99. Seeking to 150, past the end, succeeds.
    const Case cases[] = {
        {40, 0, 0, 40},  {10, 1, 0, 50},    {-20, 1, 0, 30}, {0, 2, 0, 100},   {-1, 2, 0, 99},
        {-1, 0, -1, 99}, {-200, 1, -1, 99}, {5, 3, -1, 99},  {150, 0, 0, 150},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SeekDiskFile(file.get(), c.offset, c.origin), c.result) << c.offset << " from " << c.origin;
        EXPECT_EQ(TellDiskFile(file.get()), c.position) << c.offset << " from " << c.origin;
    }
    std::vector<char> buffer(4, '#');
    // From 150 there is no byte to read, so 0 items and the flag is set.
    EXPECT_EQ(ReadDiskFile(buffer.data(), 1, 4, file.get()), 0u);  // past the end
    EXPECT_EQ(IsDiskFileEof(file.get()), -1);
    EXPECT_EQ(SeekDiskFile(file.get(), 96, 0), 0);
    // From 96 exactly 4 bytes remain.
    EXPECT_EQ(ReadDiskFile(buffer.data(), 1, 4, file.get()), 4u);
    EXPECT_EQ(Arrived(file.get(), buffer, 4), contents.substr(96, 4));
}

TEST_P(DiskFileModes, RefusesWhatIsNoReadableFile) {
    scratch.Write("folder/inside.txt", "x");
    const std::string folder = (scratch.path() / "folder").string();
    const std::string missing = (scratch.path() / "missing.bin").string();
    // Comparing the live count before and after shows that no refused open leaves a DiskFile
    // alive.
    const int before = platform::inspect::LiveDiskFileCount();
    for (const char* bad : {folder.c_str(), missing.c_str(), "", "C:\\data.bin"}) {
        EXPECT_EQ(OpenDiskFile(bad, 0, 1, GetParam()), nullptr) << bad;
    }
    EXPECT_EQ(OpenDiskFile(nullptr, 0, 1, GetParam()), nullptr);
    EXPECT_EQ(platform::inspect::LiveDiskFileCount(), before);
}

// A named pipe is no data file: refused at once, not waited on until some writer shows up.
TEST_P(DiskFileModes, RefusesANamedPipeWithoutWaitingForAWriter) {
    const std::filesystem::path pipe = scratch.path() / "pipe.bin";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const int mode = GetParam();
    std::future<DiskFile*> opening =
        std::async(std::launch::async, [&] { return OpenDiskFile(pipe.c_str(), 0, 1, mode); });
    // The open ends at once when it is right; the bound only keeps a faulty one from hanging.
    if (opening.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        // Stuck in the open: a writer lets it go, so that the test can report the fault.
        const int writer = open(pipe.c_str(), O_WRONLY);
        // get() waits for the open that the writer released; its handle is closed before the
        // writer's end.
        DiskFile* stuck = opening.get();
        CloseDiskFile(stuck);
        close(writer);
        FAIL() << "OpenDiskFile waited for the pipe's writer";
    }
    // If the open finished in time, its result must be a refusal.
    EXPECT_EQ(opening.get(), nullptr);
}

// Parameter 0 and 1 become the Sync and Async suffixes in the test names.
INSTANTIATE_TEST_SUITE_P(SyncAndAsync, DiskFileModes, ::testing::Values(0, 1),
                         [](const auto& mode) { return mode.param == 0 ? "Sync" : "Async"; });

// Calls that return an int give -1 for a null handle; ReadDiskFile gives 0 items.
TEST(DiskFile, NullHandleIsAnError) {
    char byte = 0;
    EXPECT_EQ(CloseDiskFile(nullptr), -1);
    EXPECT_EQ(TellDiskFile(nullptr), -1);
    EXPECT_EQ(SeekDiskFile(nullptr, 0, 0), -1);
    EXPECT_EQ(ReadDiskFile(&byte, 1, 1, nullptr), 0u);
    EXPECT_EQ(IsDiskFileEof(nullptr), -1);
    EXPECT_EQ(IsDiskFileIdle(nullptr), -1);
}

class AsyncDiskFile : public ::testing::Test {
protected:
    // 4 << 20 is 4194304 bytes; halves and quarters of it serve as read sizes.
    static constexpr std::size_t BigFileSize = 4 << 20;
    AsyncDiskFile() : contents(Bytes(BigFileSize, 3)) { path = scratch.Write("big.bin", contents).string(); }
    ScratchDir scratch;
    std::string contents;
    std::string path;
};

TEST_F(AsyncDiskFile, PositionMovesWhenTheReadIsIssued) {
    DiskFilePtr file(OpenDiskFile(path.c_str(), 0, 1, 1));
    ASSERT_NE(file, nullptr);
    std::vector<char> first(BigFileSize / 2);
    std::vector<char> second(16);
    ASSERT_EQ(ReadDiskFile(first.data(), first.size(), 1, file.get()), 1u);
    // The position already reflects the whole 2 MiB read right after it is issued, before any
    // wait.
    EXPECT_EQ(TellDiskFile(file.get()), static_cast<std::int64_t>(BigFileSize / 2));
    ASSERT_EQ(SeekDiskFile(file.get(), 10, 1), 0);
    ASSERT_EQ(ReadDiskFile(second.data(), 1, second.size(), file.get()), second.size());
    // Half the file, plus the 10-byte seek, plus the 16 bytes just read, gives 26 past the half.
    EXPECT_EQ(TellDiskFile(file.get()), static_cast<std::int64_t>(BigFileSize / 2 + 26));
    WaitUntilIdle(file.get());
    EXPECT_EQ(std::string(first.begin(), first.end()), contents.substr(0, BigFileSize / 2));
    EXPECT_EQ(std::string(second.begin(), second.end()), contents.substr(BigFileSize / 2 + 10, 16));
}

TEST_F(AsyncDiskFile, IssuedReadsAreCarriedOutInOrder) {
    DiskFilePtr file(OpenDiskFile(path.c_str(), 0, 1, 1));
    ASSERT_NE(file, nullptr);
    // Many reads into one buffer: only the last one issued may be seen at the end.
    std::vector<char> buffer(1 << 16);
    // Each of the 64 rounds seeks to round * 4096 and reads 65536 bytes into the same buffer. Only
    // the last read, from 63 * 4096 = 258048, may remain, which holds only if the reads are
    // carried out in issue order.
    for (int round = 0; round < 64; ++round) {
        ASSERT_EQ(SeekDiskFile(file.get(), round * 4096, 0), 0);
        ASSERT_EQ(ReadDiskFile(buffer.data(), buffer.size(), 1, file.get()), 1u);
    }
    WaitUntilIdle(file.get());
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), contents.substr(63 * 4096, buffer.size()));
}

TEST_F(AsyncDiskFile, IdleOnlyWhenTheBytesHaveArrived) {
    DiskFilePtr file(OpenDiskFile(path.c_str(), 0, 1, 1));
    ASSERT_NE(file, nullptr);
    // A file with no reads issued is idle.
    EXPECT_EQ(IsDiskFileIdle(file.get()), 1);
    for (int round = 0; round < 8; ++round) {
        // A fresh zeroed buffer each round keeps bytes from an earlier round from passing the
        // check.
        std::vector<char> buffer(BigFileSize, '\0');
        ASSERT_EQ(SeekDiskFile(file.get(), 0, 0), 0);
        ASSERT_EQ(ReadDiskFile(buffer.data(), 1, BigFileSize, file.get()), BigFileSize);
        WaitUntilIdle(file.get());
        // Exactly 1 is required, because WaitUntilIdle also stops on -1.
        ASSERT_EQ(IsDiskFileIdle(file.get()), 1);
        ASSERT_TRUE(std::equal(buffer.begin(), buffer.end(), contents.begin())) << "round " << round;
    }
}

TEST_F(AsyncDiskFile, CloseFinishesPendingReadsFirst) {
    const int before = platform::inspect::LiveDiskFileCount();
    // The four reads are issued back to back, so each one takes the next quarter of the file.
    std::vector<std::vector<char>> buffers(4, std::vector<char>(BigFileSize / 4));
    DiskFile* file = OpenDiskFile(path.c_str(), 0, 1, 1);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(platform::inspect::LiveDiskFileCount(), before + 1);
    for (auto& buffer : buffers) {
        ASSERT_EQ(ReadDiskFile(buffer.data(), buffer.size(), 1, file), 1u);
    }
    // The buffers are compared without waiting: CloseDiskFile must have carried out the four
    // pending reads before returning 0.
    EXPECT_EQ(CloseDiskFile(file), 0);
    EXPECT_EQ(platform::inspect::LiveDiskFileCount(), before);
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        EXPECT_TRUE(
            std::equal(buffers[i].begin(), buffers[i].end(), contents.begin() + static_cast<long>(i * BigFileSize / 4)))
            << "part " << i;
    }
}

}  // namespace
