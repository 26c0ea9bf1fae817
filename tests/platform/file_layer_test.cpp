/*
 * Tests the file access table the kit returns from FileAccess(). Its pass-through form hands out
 * handles FirstHandle | slot, and it can be replaced by an archive layer registered with
 * RegisterArchiveLayer and put in place by InstallFileLayer. Each fixture writes dat/ten.bin into
 * a scratch directory and makes that directory current. ArchiveLayerHooks copies the pass-through
 * table into plainFiles, then registers a recording layer whose functions log through layerLog and
 * forward to plainFiles; teardown registers an empty ArchiveLayer. The tests check that loads,
 * readers, directory calls and the archive key reach the installed layer, and that shutdown brings
 * back the pass-through and the starting directory.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/file_layer.h"
#include "platform/kit.h"
#include "platform/scratch_dir.h"

namespace {

// Handles carry these tag bits with the slot number below them: the second open gets FirstHandle |
// 1.
constexpr std::uint32_t FirstHandle = 0xF0000000u;

class PassThroughTable : public ::testing::Test {
protected:
    PassThroughTable() { scratch.Write("dat/ten.bin", "0123456789"); }
    ScratchDir scratch;
    // Built after scratch, from its path.
    CurrentDirectoryScope inScratch{scratch.path()};
    const CFileAccessTable& files = FileAccess();
};

TEST_F(PassThroughTable, HandlesAreSlotsTaggedLikeTheArchiveLayers) {
    // Paths use Windows backslashes; the upper-case spelling in the next line opens the same file
    // in a new slot.
    const std::uint32_t first = files.open("dat\\ten.bin", 0, 1, 0);
    const std::uint32_t second = files.open("DAT\\TEN.BIN", 0, 1, 0);
    EXPECT_EQ(first, FirstHandle);
    EXPECT_EQ(second, FirstHandle | 1u);
    // A failed open gives 0, which never carries the tag.
    EXPECT_EQ(files.open("dat\\missing.bin", 0, 1, 0), 0u);
    EXPECT_EQ(files.close(first), 0);
    // Closing the first handle freed slot 0, which the next open takes again.
    EXPECT_EQ(files.open("dat\\ten.bin", 0, 1, 0), FirstHandle);  // the lowest free slot again
    EXPECT_EQ(files.close(FirstHandle), 0);
    EXPECT_EQ(files.close(second), 0);
}

TEST_F(PassThroughTable, OperationsGoToThePlainFileReader) {
    const std::uint32_t handle = files.open("dat\\ten.bin", 0, 1, 0);
    ASSERT_NE(handle, 0u);
    char buffer[12] = {};
    EXPECT_EQ(files.seek(handle, 4, 0), 0);
    // The seek to 4 leaves 6 bytes, so one 4-byte item out of 3 asked; the position becomes 8.
    EXPECT_EQ(files.read(buffer, 4, 3, handle), 1);  // 6 bytes left: one whole item of 4
    EXPECT_EQ(std::string(buffer, 4), "4567");
    EXPECT_EQ(files.tell(handle), 8);
    EXPECT_EQ(files.eof(handle), 0);
    // 2 bytes are left, less than one item: 0 items, and the end flag is set.
    EXPECT_EQ(files.read(buffer, 4, 1, handle), 0);
    EXPECT_EQ(files.eof(handle), -1);
    EXPECT_EQ(files.readDone(handle), 1);
    // -3 from the end is position 7; the seek clears the flag, and the read gets 3 of the 12
    // one-byte items asked.
    EXPECT_EQ(files.seek(handle, -3, 2), 0);
    EXPECT_EQ(files.eof(handle), 0);
    EXPECT_EQ(files.read(buffer, 1, 12, handle), 3);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(files.close(handle), 0);
}

TEST_F(PassThroughTable, InvalidHandlesAreRefused) {
    const std::uint32_t closed = files.open("dat\\ten.bin", 0, 1, 0);
    ASSERT_NE(closed, 0u);
    ASSERT_EQ(files.close(closed), 0);
    char byte = 0;
    // A closed handle, the tag with every slot bit set, 0, and slot 512 are all refused. Here read
    // gives -1, where DiskFile's null handle gives 0 items.
    for (const std::uint32_t handle : {closed, FirstHandle | 0x0FFFFFFFu, 0u, 512u | FirstHandle}) {
        EXPECT_EQ(files.close(handle), -1) << std::hex << handle;
        EXPECT_EQ(files.tell(handle), -1);
        EXPECT_EQ(files.seek(handle, 0, 0), -1);
        EXPECT_EQ(files.read(&byte, 1, 1, handle), -1);
        EXPECT_EQ(files.eof(handle), -1);
        EXPECT_EQ(files.readDone(handle), -1);
    }
}

TEST_F(PassThroughTable, OnlyTaggedHandlesNameAnOpenFile) {
    const std::uint32_t open = files.open("dat\\ten.bin", 0, 1, 0);
    ASSERT_EQ(open, FirstHandle);
    // The failed-open result 0, and the slot number without its tag, name no file even
    // while slot 0 is taken.
    for (const std::uint32_t untagged : {0u, 0x10000000u, 0x70000000u}) {
        // 0x10000000 and 0x70000000 carry some of the tag bits but not all of them.
        EXPECT_EQ(files.tell(untagged), -1) << std::hex << untagged;
        EXPECT_EQ(files.close(untagged), -1) << std::hex << untagged;
    }
    EXPECT_EQ(files.tell(open), 0);
    EXPECT_EQ(files.close(open), 0);
}

TEST_F(PassThroughTable, DirectoryOperationsUseTheWindowsSpelling) {
    char directory[256];
    // '#' shows whether getDirectory wrote a terminator.
    std::fill(std::begin(directory), std::end(directory), '#');
    EXPECT_EQ(files.getDirectory(directory), 0);
    std::array<char, 512> expected{};
    GetCurrentDirectoryA(static_cast<std::uint32_t>(expected.size()), expected.data());
    EXPECT_STREQ(directory, expected.data());
    // "DAT" reaches the lower-case dat folder.
    EXPECT_EQ(files.setDirectory("DAT"), 0);
    EXPECT_EQ(std::filesystem::current_path(), scratch.path() / "dat");
    // The string that getDirectory filled is enough to return to the scratch directory.
    EXPECT_EQ(files.setDirectory(directory), 0);
    EXPECT_EQ(std::filesystem::current_path(), scratch.path());
}

TEST_F(PassThroughTable, LoadDataFileReadsWholeFilesOrNothing) {
    scratch.Write("dat/empty.bin", "");
    EXPECT_EQ(platform::LoadDataFile("dat\\ten.bin"),
              std::vector<std::uint8_t>({'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}));
    // An empty file loads as an empty vector, unlike a missing file or a directory, which give
    // nullopt.
    EXPECT_EQ(platform::LoadDataFile("dat\\empty.bin"), std::vector<std::uint8_t>());
    EXPECT_EQ(platform::LoadDataFile("dat\\missing.bin"), std::nullopt);
    EXPECT_EQ(platform::LoadDataFile("dat"), std::nullopt);
    // Every load closed its file: the next open takes slot 0.
    const std::uint32_t handle = files.open("dat\\ten.bin", 0, 1, 0);
    // Slot 0 being free proves that the load closed its file.
    EXPECT_EQ(handle, FirstHandle);
    files.close(handle);
}

// A stand-in archive layer that records what the kit asks of it.
struct LayerLog {
    // Only open, getDirectory, setDirectory, reset and shutdown append to calls; reads and closes
    // do not.
    std::vector<std::string> calls;
    std::string key = "(never set)";
    std::int64_t shortRead = -1;  // when not -1: what every read reports
    int closes = 0;
};
// The table members are plain function pointers, so the lambdas cannot capture anything and reach
// the log through this global.
LayerLog* layerLog = nullptr;
// Copied in the fixture before the recording layer is registered.
CFileAccessTable plainFiles;  // the pass-through, to which the stand-in forwards

ArchiveLayer MakeRecordingLayer() {
    ArchiveLayer layer{};
    layer.table.open = [](const char* path, int useCache, int reserved, int async) {
        // useCache, reserved and async are joined with no spaces, so an open with 0, 1, 0 logs
        // "010".
        layerLog->calls.push_back(std::string("open ") + path + " " + std::to_string(useCache) +
                                  std::to_string(reserved) + std::to_string(async));
        return plainFiles.open(path, useCache, reserved, async);
    };
    layer.table.close = [](std::uint32_t handle) {
        ++layerLog->closes;
        return plainFiles.close(handle);
    };
    layer.table.read = [](void* buffer, std::size_t itemSize, std::size_t itemCount, std::uint32_t handle) {
        const std::int64_t got = plainFiles.read(buffer, itemSize, itemCount, handle);
        // When shortRead is set, it replaces the real result of every read.
        return layerLog->shortRead == -1 ? got : layerLog->shortRead;
    };
    layer.table.getDirectory = [](char* buffer256) {
        layerLog->calls.emplace_back("getDirectory");
        return plainFiles.getDirectory(buffer256);
    };
    layer.table.setDirectory = [](const char* path) {
        layerLog->calls.emplace_back("setDirectory");
        return plainFiles.setDirectory(path);
    };
    layer.reset = [] {
        layerLog->calls.emplace_back("reset");
        return 0;
    };
    layer.setKeyString = [](const char* text) {
        // A null key is recorded as "(null)" so that it can be told apart from the initial text.
        layerLog->key = text == nullptr ? "(null)" : text;
        return 0;
    };
    layer.shutdown = [] {
        layerLog->calls.emplace_back("shutdown");
        return 0;
    };
    return layer;
}

class ArchiveLayerHooks : public PassThroughTable {
protected:
    ArchiveLayerHooks() {
        plainFiles = FileAccess();
        layerLog = &log;
        RegisterArchiveLayer(MakeRecordingLayer());
    }
    ~ArchiveLayerHooks() override {
        // An empty layer is registered so that later tests see no layer, and the log pointer is
        // cleared before log goes away.
        RegisterArchiveLayer(ArchiveLayer{});
        layerLog = nullptr;
    }
    LayerLog log;
};

TEST_F(ArchiveLayerHooks, StartAndEndCallTheLayerInOrder) {
    platform::InstallFileLayer();
    // Installing calls reset and then getDirectory, which lets shutdown later go back to that
    // directory.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"reset", "getDirectory"}));
    // A captureless lambda converts to the same function each time, so a fresh MakeRecordingLayer
    // gives comparable pointers.
    EXPECT_EQ(FileAccess().getDirectory, MakeRecordingLayer().table.getDirectory);
    // tell was left unset in the layer.
    EXPECT_EQ(FileAccess().tell, plainFiles.tell);  // a member left empty keeps the pass-through

    ASSERT_EQ(SetCurrentDirectoryA("dat"), 1);
    platform::ShutdownFileLayer();
    // Shutdown first calls setDirectory back, and then the layer's shutdown.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"reset", "getDirectory", "setDirectory", "shutdown"}));
    EXPECT_EQ(std::filesystem::current_path(), scratch.path());  // back where the kit started
    EXPECT_EQ(FileAccess().open, plainFiles.open);
}

TEST_F(ArchiveLayerHooks, LoadsGoThroughTheInstalledTable) {
    platform::InstallFileLayer();
    log.calls.clear();
    EXPECT_EQ(platform::LoadDataFile("dat\\ten.bin")->size(), 10u);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"open dat\\ten.bin 010"}));
    EXPECT_EQ(log.closes, 1);

    log.shortRead = 9;  // a read that comes up short is a failed load, and the file is closed
    EXPECT_EQ(platform::LoadDataFile("dat\\ten.bin"), std::nullopt);
    EXPECT_EQ(log.closes, 2);
    platform::ShutdownFileLayer();
}

TEST_F(ArchiveLayerHooks, ReadersReadPiecesThroughTheInstalledTable) {
    platform::InstallFileLayer();
    {
        // The reader keeps its file open until it is destroyed at the end of the block, which is
        // when closes becomes 1.
        const auto reader = platform::DataFileReader::Open("dat\\ten.bin");
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->Size(), 10u);
        char piece[4] = {};
        EXPECT_EQ(reader->ReadAt(6, piece, 4), 4u);
        EXPECT_EQ(std::string(piece, 4), "6789");
        EXPECT_EQ(reader->ReadAt(2, piece, 3), 3u);  // back again: each piece where it was asked
        EXPECT_EQ(std::string(piece, 3), "234");
        // 8 + 4 is past the 10 bytes, and the result is 0 rather than the 2 bytes that exist.
        EXPECT_EQ(reader->ReadAt(8, piece, 4), 0u);  // past the end: nothing
        log.shortRead = 1;
        EXPECT_EQ(reader->ReadAt(0, piece, 4), 1u);  // what the table gave, no more
        EXPECT_EQ(log.closes, 0);
    }
    EXPECT_EQ(log.closes, 1);
    EXPECT_FALSE(platform::DataFileReader::Open("dat\\missing.bin"));
    platform::ShutdownFileLayer();
}

TEST_F(ArchiveLayerHooks, ReadersHoldWhatTheLayerLoadsWhole) {
    ArchiveLayer layer = MakeRecordingLayer();
    // The layer asks allocate(context, size) for the memory, fills it and returns the size. The
    // reader then holds these 3 bytes instead of the file's 10.
    layer.loadWhole = [](const char* /*path*/, WholeFileAllocator allocate, void* context) -> std::int64_t {
        auto* bytes = static_cast<char*>(allocate(context, 3));
        std::memcpy(bytes, "abc", 3);
        return 3;
    };
    RegisterArchiveLayer(layer);
    platform::InstallFileLayer();
    log.calls.clear();
    const auto reader = platform::DataFileReader::Open("dat\\ten.bin");
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->Size(), 3u);
    char piece[2] = {};
    EXPECT_EQ(reader->ReadAt(1, piece, 2), 2u);
    EXPECT_EQ(std::string(piece, 2), "bc");
    // A file held whole is served without any open through the table.
    EXPECT_TRUE(log.calls.empty()) << "the table was used for a file held whole";
    platform::ShutdownFileLayer();
}

TEST_F(ArchiveLayerHooks, SetArchiveKeyReachesTheLayer) {
    EXPECT_EQ(SetArchiveKey("Qzeb"), 0);
    EXPECT_EQ(log.key, "Qzeb");
    EXPECT_EQ(SetArchiveKey(nullptr), 0);
    EXPECT_EQ(log.key, "(null)");
    RegisterArchiveLayer(ArchiveLayer{});
    // With no layer, SetArchiveKey still returns 0 and the log keeps the previous key.
    EXPECT_EQ(SetArchiveKey("Qzeb"), 0);  // no layer: nothing to tell
    EXPECT_EQ(log.key, "(null)");
}

}  // namespace
