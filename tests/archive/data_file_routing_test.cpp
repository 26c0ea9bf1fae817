/*
 * Drives the data-file layer end to end. OpenDataFile sends a relative path either into a .dxa
 * archive, found by probing folder prefixes under the current directory, or to the plain file. It
 * returns a handle that is DataFileHandleTag plus the slot number. Open archives sit in
 * archiveSlots with reference counts that handles release on close, but an archive stays open at
 * count zero until CloseUnusedArchives or ShutdownArchives. The last matched prefix is cached in
 * lastArchiveName and lastArchivePrefixLength and tried before any probe. The key set by
 * SetArchiveKeyString applies when an archive opens.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/archive_table.h"
#include "archive/data_file_routing.h"
#include "archive_fixture.h"
#include "platform/inspect.h"

namespace {

using fixture::Bytes;
using fixture::Directory;
using fixture::FileText;

// Each test plays in a game folder of its own, made the current directory, with the
// archive state as the kit's start leaves it.
class DataFileRouting : public ::testing::Test {
protected:
    void SetUp() override {
        GetCurrentDirectoryA(sizeof savedDirectory_, savedDirectory_);
        // Resets the archive state and sets the key before entering the folder. TakeKitLog drains
        // earlier messages, so each test sees only its own.
        ResetArchiveState();
        SetArchiveKeyString("Qzeb");
        platform::inspect::TakeKitLog();
        std::filesystem::create_directories(dir_.Path() / "game");
        ASSERT_NE(SetCurrentDirectoryA(dir_.Windows("game").c_str()), 0);
    }

    void TearDown() override {
        // Rebuilds each open handle from its slot, so a failed assertion cannot leave records
        // behind for the next test.
        for (std::uint32_t slot = 0; slot < DataFileSlotCount; ++slot)
            if (dataFileSlots[slot] != nullptr) CloseDataFile(slot | DataFileHandleTag);
        CloseUnusedArchives();
        // Archives held by reference in the test would survive CloseUnusedArchives, so each test
        // must release whatever it opened directly.
        EXPECT_EQ(archiveCount, 0);
        SetCurrentDirectoryA(savedDirectory_);
    }

    void WriteArchive(const std::string& relative, const fixture::Node& root, const char* keyString = "Qzeb",
                      int version = 2) {
        dir_.Write(relative, fixture::BuildArchive(root, version, keyString));
    }

    std::string ReadWhole(const char* path) {
        const std::uint32_t handle = OpenDataFile(path, 0, 1, 0);
        if (handle == 0) return "<none>";
        std::string text;
        char buffer[7];
        // A 7-byte buffer makes longer files take several reads.
        while (std::int64_t n = ReadDataFile(buffer, 1, sizeof buffer, handle))
            text.append(buffer, static_cast<std::size_t>(n));
        EXPECT_EQ(CloseDataFile(handle), 0);
        return text;
    }

    fixture::TempDir dir_;
    char savedDirectory_[260] = {};
};

TEST_F(DataFileRouting, ArchiveStandsInForItsFolderAlone) {
    dir_.Write("game/dat/ztitle.png", Bytes{'p', 'l', 'a', 'i', 'n'});
    dir_.Write("game/dat/only_plain.bin", Bytes{'x'});
    dir_.Write("game/imagedat/bmp.bmp", Bytes{'b', 'm', 'p'});
    WriteArchive("game/dat.dxa", Directory("", {FileText("Other.wav", "archived wav"),
                                                Directory("sub", {FileText("x.bmp", "sub x")})}));

    // The names match although their case differs ("Other.wav" and "other.wav"), and either
    // separator is accepted.
    EXPECT_EQ(ReadWhole("dat\\other.wav"), "archived wav");
    EXPECT_EQ(ReadWhole("dat\\sub\\x.bmp"), "sub x");
    EXPECT_EQ(ReadWhole("dat/sub/x.bmp"), "sub x");
    // Because dat.dxa exists, the plain file in dat is never tried. The failed lookup writes
    // exactly one log line.
    EXPECT_EQ(ReadWhole("dat\\ztitle.png"), "<none>");  // the plain file is not tried
    const auto log = platform::inspect::TakeKitLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "ＤＸＡファイルの中に指定のファイルは見つかりませんでした\n");
    EXPECT_EQ(ReadWhole("imagedat\\bmp.bmp"), "bmp");  // no archive for this folder
    // After all handles close, the archive stays open at count 0 until CloseUnusedArchives in
    // TearDown.
    EXPECT_EQ(archiveSlots[0]->refCount, 0);
}

TEST_F(DataFileRouting, HandlesTakeTheLowestFreeSlot) {
    dir_.Write("game/dat/a.bin", Bytes{1, 2, 3});
    const std::uint32_t first = OpenDataFile("dat\\a.bin", 0, 1, 0);
    const std::uint32_t second = OpenDataFile("dat\\a.bin", 0, 1, 0);
    EXPECT_EQ(first, 0xF0000000u);
    EXPECT_EQ(second, 0xF0000001u);
    EXPECT_EQ(CloseDataFile(first), 0);
    // Closing handle 0xF0000000 frees slot 0, and the next open takes it again. Two records stay
    // open.
    EXPECT_EQ(OpenDataFile("dat\\a.bin", 0, 1, 0), 0xF0000000u);
    EXPECT_EQ(dataFileCount, 2);
    // A failed open returns 0 and leaves dataFileCount alone.
    EXPECT_EQ(OpenDataFile("dat\\missing.bin", 0, 1, 0), 0u);
    EXPECT_EQ(dataFileCount, 2);
}

TEST_F(DataFileRouting, FiveHundredTwelveFilesAtMost) {
    dir_.Write("game/dat/a.bin", Bytes{1});
    std::vector<std::uint32_t> handles;
    for (int i = 0; i < DataFileSlotCount; ++i) handles.push_back(OpenDataFile("dat\\a.bin", 0, 1, 0));
    EXPECT_EQ(handles.back(), 0xF00001FFu);
    platform::inspect::TakeKitLog();
    // All slots 0 to 0x1FF are taken, so the next open fails with a single log line.
    EXPECT_EQ(OpenDataFile("dat\\a.bin", 0, 1, 0), 0u);
    const auto log = platform::inspect::TakeKitLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "同時に開けるファイルの数が限界を超えました\n");
    CloseDataFile(handles[300]);
    // Slot 300 is now the lowest free one, so the new handle equals the closed one.
    EXPECT_EQ(OpenDataFile("dat\\a.bin", 0, 1, 0), handles[300]);
}

TEST_F(DataFileRouting, InvalidHandlesAreRefused) {
    dir_.Write("game/dat/a.bin", Bytes{1});
    const std::uint32_t closed = OpenDataFile("dat\\a.bin", 0, 1, 0);
    CloseDataFile(closed);
    char buffer[4];
    // In order: a closed slot, slot 512 just past the table, the same slot without the tag, all
    // bits set, and 0.
    for (std::uint32_t handle : {closed, 0xF0000200u, 0x00000200u, 0xFFFFFFFFu, 0u}) {
        EXPECT_EQ(CloseDataFile(handle), -1) << handle;
        EXPECT_EQ(TellDataFile(handle), -1) << handle;
        EXPECT_EQ(SeekDataFile(handle, 0, 0), -1) << handle;
        EXPECT_EQ(ReadDataFile(buffer, 1, 4, handle), -1) << handle;
        EXPECT_EQ(IsDataFileEof(handle), -1) << handle;
        EXPECT_EQ(IsDataFileReadDone(handle), -1) << handle;
    }
    // The top four bits are not examined.
    const std::uint32_t open = OpenDataFile("dat\\a.bin", 0, 1, 0);
    // The masked handle is 0 and reaches the reopened slot 0. Handle 0 is refused above only
    // because slot 0 was empty then.
    EXPECT_EQ(TellDataFile(open & 0x0FFFFFFFu), 0);
}

TEST_F(DataFileRouting, ArchivedFilesCountBytesAndPlainFilesWholeItems) {
    dir_.Write("game/plain/six.bin", Bytes{'0', '1', '2', '3', '4', '5'});
    WriteArchive("game/packed.dxa", Directory("", {FileText("six.bin", "012345")}));
    char buffer[12];
    const std::uint32_t archived = OpenDataFile("packed\\six.bin", 0, 1, 0);
    const std::uint32_t plain = OpenDataFile("plain\\six.bin", 0, 1, 0);
    // For an archived file, 4 * 3 = 12 bytes are asked for and the 6 that exist come back. For the
    // plain file, only whole 4-byte items count: one item, leaving position 4.
    EXPECT_EQ(ReadDataFile(buffer, 4, 3, archived), 6);
    EXPECT_EQ(ReadDataFile(buffer, 4, 3, plain), 1);
    EXPECT_EQ(TellDataFile(plain), 4);
    EXPECT_EQ(IsDataFileEof(archived), 0);
    EXPECT_EQ(ReadDataFile(buffer, 4, 3, archived), 0);
    EXPECT_EQ(IsDataFileEof(archived), -1);
    // The 2 bytes left are less than one item, so the read returns 0 and sets the end flag.
    EXPECT_EQ(ReadDataFile(buffer, 4, 3, plain), 0);
    EXPECT_EQ(IsDataFileEof(plain), -1);
    // From the end of 6 bytes, -2 gives position 4.
    EXPECT_EQ(SeekDataFile(archived, -2, 2), 0);
    EXPECT_EQ(TellDataFile(archived), 4);
    EXPECT_EQ(IsDataFileReadDone(archived), 1);
    EXPECT_EQ(IsDataFileReadDone(plain), 1);
    // A product of sizes that overflows is cut to what the file holds.
    EXPECT_EQ(ReadDataFile(buffer, SIZE_MAX, 2, archived), 2);
}

TEST_F(DataFileRouting, KeyStringRules) {
    SetArchiveKeyString("abcdefghijklm");
    // A 13-character string is stored as its first 12.
    EXPECT_STREQ(archiveKeyString, "abcdefghijkl");
    WriteArchive("game/a.dxa", Directory("", {FileText("f", "under abc")}), "abcdefghijkl");
    EXPECT_EQ(ReadWhole("a\\f"), "under abc");
    // The open archive keeps its key; a new key applies to archives opened later.
    SetArchiveKeyString("Qzeb");
    // a.dxa opened under the old key and stays open, so the new key does not affect it.
    EXPECT_EQ(ReadWhole("a\\f"), "under abc");
    WriteArchive("game/b.dxa", Directory("", {FileText("f", "no key")}), nullptr);
    SetArchiveKeyString(nullptr);
    // A null key string clears archiveKeySet, so b.dxa opens as an archive with no key.
    EXPECT_EQ(archiveKeySet, 0);
    EXPECT_EQ(ReadWhole("b\\f"), "no key");
    // An empty text is still a key string that is set; it opens what no key string opens.
    SetArchiveKeyString("");
    EXPECT_EQ(archiveKeySet, 1);
    EXPECT_STREQ(archiveKeyString, "");
    WriteArchive("game/c.dxa", Directory("", {FileText("f", "empty key")}), nullptr);
    EXPECT_EQ(ReadWhole("c\\f"), "empty key");
}

TEST_F(DataFileRouting, ArchiveUnderAnotherKeyIsPassedOver) {
    dir_.Write("game/dat/f", Bytes{'p'});
    WriteArchive("game/dat.dxa", Directory("", {FileText("f", "a")}), "Other");
    // dat.dxa fails under this key, so the plain file is read and no archive is held.
    EXPECT_EQ(ReadWhole("dat\\f"), "p");
    EXPECT_EQ(archiveCount, 0);
}

TEST_F(DataFileRouting, ProbeOrderAndCache) {
    // The shorter prefix wins: game.dxa stands in for the whole game folder.
    WriteArchive("game.dxa", Directory("", {Directory("dat", {FileText("x", "from game.dxa")})}));
    WriteArchive("game/dat.dxa", Directory("", {FileText("x", "from dat.dxa")}));
    EXPECT_EQ(ReadWhole("dat\\x"), "from game.dxa");
    EXPECT_EQ(archiveCount, 1);  // dat.dxa was never reached
}

TEST_F(DataFileRouting, CachedPrefixIsUsedWithoutProbingShorterOnes) {
    dir_.Write("game/dat/x", Bytes{'p', 'l', 'a', 'i', 'n'});
    WriteArchive("game/dat.dxa", Directory("", {FileText("x", "from dat.dxa")}));
    EXPECT_EQ(ReadWhole("dat\\x"), "from dat.dxa");
    // A shorter prefix appearing later does not matter while the cache holds the longer one.
    WriteArchive("game.dxa", Directory("", {Directory("dat", {FileText("x", "from game.dxa")})}));
    EXPECT_EQ(ReadWhole("dat\\x"), "from dat.dxa");
    // The cached archive, once closed and gone, sends every path under it to the plain files.
    CloseUnusedArchives();
    std::filesystem::remove(dir_.Path() / "game" / "dat.dxa");
    EXPECT_EQ(ReadWhole("dat\\x"), "plain");
    // archiveCount is 0, so game.dxa was never opened, although it holds dat\x.
    EXPECT_EQ(archiveCount, 0);
}

TEST_F(DataFileRouting, CachedPrefixNeedsASeparatorAfterIt) {
    WriteArchive("game/dat.dxa", Directory("", {FileText("x", "dat x"), Directory("sub", {FileText("x.bmp", "s")})}));
    WriteArchive("game/dat2.dxa", Directory("", {FileText("x", "dat2 x")}));
    WriteArchive("game/imagedat.dxa", Directory("", {FileText("bmp.bmp", "image")}));
    std::int32_t index = -1;
    char rest[FullPathBufferSize];
    ASSERT_EQ(FindArchiveForPath("dat\\x", &index, rest), 0);
    // The rest is the path inside the archive, upper-cased.
    EXPECT_STREQ(rest, "X");
    const std::string cached = lastArchiveName;
    EXPECT_EQ(cached.substr(cached.size() - 8), "\\DAT.DXA");
    // The cached prefix is the archive name without its 4-character ".DXA".
    EXPECT_EQ(static_cast<std::size_t>(lastArchivePrefixLength), cached.size() - 4);

    ASSERT_EQ(FindArchiveForPath("dat\\sub\\x.bmp", &index, rest), 0);
    EXPECT_STREQ(rest, "SUB\\X.BMP");
    // This path matches the cached prefix followed by a separator, so the same archive is reused
    // and its count rises to 2.
    EXPECT_EQ(archiveSlots[index]->refCount, 2);  // the same archive, no second open
    EXPECT_EQ(archiveCount, 1);

    // "DAT2" begins with the cached "DAT", but the next character is '2', not a separator, so a
    // full probe opens dat2.dxa.
    ASSERT_EQ(FindArchiveForPath("dat2\\x", &index, rest), 0);  // a full probe
    EXPECT_EQ(archiveCount, 2);
    EXPECT_EQ(std::string(lastArchiveName).substr(cached.size() - 8), "\\DAT2.DXA");
    ASSERT_EQ(FindArchiveForPath("imagedat\\bmp.bmp", &index, rest), 0);
    EXPECT_EQ(archiveCount, 3);
    EXPECT_EQ(FindArchiveForPath("elsewhere\\x", &index, rest), -1);
    // Only folder parts are probed, so a path with no separator finds nothing.
    EXPECT_EQ(FindArchiveForPath("x", &index, rest), -1);  // the file name is never probed
    EXPECT_EQ(FindArchiveForPath("dat", &index, rest), -1);
    // Releases each slot until ReleaseArchive fails, dropping every reference that
    // FindArchiveForPath took, so that TearDown can close them all.
    for (int i = 0; i < ArchiveSlotCount; ++i)
        while (archiveSlots[i] != nullptr && ReleaseArchive(i) == 0) {
        }
}

TEST_F(DataFileRouting, ReferenceCountsAndClosingUnused) {
    WriteArchive("game/a.dxa", Directory("", {FileText("f", "a")}));
    WriteArchive("game/b.dxa", Directory("", {FileText("f", "b")}));
    const std::string a = dir_.Windows("game\\a.dxa");
    const std::int32_t ia = OpenArchive(a.c_str(), -1);
    ASSERT_GE(ia, 0);
    // A correct hint returns the same slot and adds a reference, and so does a second open of the
    // same path without a hint.
    EXPECT_EQ(OpenArchive(a.c_str(), ia), ia);
    EXPECT_EQ(OpenArchive(a.c_str(), -1), ia);
    EXPECT_EQ(archiveSlots[ia]->refCount, 3);
    // Hint ia names a different archive, so b.dxa gets its own slot.
    const std::int32_t ib = OpenArchive(dir_.Windows("game\\b.dxa").c_str(), ia);  // a wrong hint is only a hint
    EXPECT_NE(ib, ia);
    EXPECT_EQ(ReleaseArchive(ib), 0);
    // The count is already 0, so a second release fails.
    EXPECT_EQ(ReleaseArchive(ib), -1);
    // Slot 511 is empty and -1 is outside the table; both are refused.
    EXPECT_EQ(ReleaseArchive(511), -1);
    EXPECT_EQ(ReleaseArchive(-1), -1);
    CloseUnusedArchives();
    // Only archives at count 0 are closed; ia is still held three times.
    EXPECT_EQ(archiveSlots[ib], nullptr);
    EXPECT_EQ(archiveCount, 1);
    ASSERT_NE(archiveSlots[ia], nullptr);  // still held
    for (int i = 0; i < 3; ++i) ReleaseArchive(ia);
    // After the last three releases, ShutdownArchives closes what is left and returns 0.
    EXPECT_EQ(ShutdownArchives(), 0);
    EXPECT_EQ(archiveCount, 0);
    EXPECT_EQ(OpenArchive(dir_.Windows("game\\missing.dxa").c_str(), -1), -1);
}

TEST_F(DataFileRouting, NewArchiveTakesTheLastFreeSlotPassed) {
    const Bytes image = fixture::BuildArchive(Directory("", {FileText("f", "x")}), 0, "Qzeb");
    auto name = [&](int i) { return dir_.Windows("slots\\" + std::to_string(i) + ".dxa"); };
    for (int i = 0; i < 8; ++i) dir_.Write("slots/" + std::to_string(i) + ".dxa", image);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(OpenArchive(name(i).c_str(), -1), i);
    ReleaseArchive(1);
    ReleaseArchive(3);
    // Slots 1 and 3 are now free, with archives in 0, 2 and 4.
    CloseUnusedArchives();
    // The search stops after the last archive: slot 3 is the last free one it passed.
    EXPECT_EQ(OpenArchive(name(5).c_str(), -1), 3);
    // Slot 3 is taken, so the last free slot passed before slot 4 is now 1.
    EXPECT_EQ(OpenArchive(name(6).c_str(), -1), 1);
    // Slots 0 to 5 are all taken, so no free slot is passed and the lowest free one, 5, is used.
    EXPECT_EQ(OpenArchive(name(7).c_str(), -1), 5);  // none passed: the lowest free slot
    for (int i = 0; i < 6; ++i) ReleaseArchive(i);
}

TEST_F(DataFileRouting, FiveHundredTwelveHeldArchivesAtMost) {
    const Bytes image = fixture::BuildArchive(Directory("", {FileText("f", "x")}), 0, "Qzeb");
    for (int i = 0; i <= ArchiveSlotCount; ++i) dir_.Write("many/" + std::to_string(i) + ".dxa", image);
    for (int i = 0; i < ArchiveSlotCount; ++i)
        ASSERT_EQ(OpenArchive(dir_.Windows("many\\" + std::to_string(i) + ".dxa").c_str(), -1), i);
    const std::string last = dir_.Windows("many\\512.dxa");
    // All 512 slots hold archives with references, so nothing can be closed and the open fails.
    EXPECT_EQ(OpenArchive(last.c_str(), -1), -1);
    ReleaseArchive(7);  // one that nothing holds is closed to make room
    // Slot 7 is at count 0; it is closed, and its slot goes to the new archive.
    EXPECT_EQ(OpenArchive(last.c_str(), -1), 7);
    EXPECT_EQ(archiveCount, ArchiveSlotCount);
    for (int i = 0; i < ArchiveSlotCount; ++i) ReleaseArchive(i);
}

TEST_F(DataFileRouting, NoMemoryForTheRecordFailsCleanly) {
    dir_.Write("game/dat/a.bin", Bytes{1});
    platform::inspect::TakeKitLog();
    platform::inspect::FailAllocationsAfter(0);
    // The first allocation, for the file record, fails. The open returns 0 and writes one log
    // line.
    EXPECT_EQ(OpenDataFile("dat\\a.bin", 0, 1, 0), 0u);
    platform::inspect::FailAllocationsAfter(-1);
    const auto log = platform::inspect::TakeKitLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "ファイルの情報を格納するメモリの確保に失敗しました\n");
    // No slot stays taken after the failure.
    EXPECT_EQ(dataFileCount, 0);
}

TEST_F(DataFileRouting, DirectoryOperations) {
    std::filesystem::create_directories(dir_.Path() / "game" / "dat");
    EXPECT_EQ(ChangeWorkingDirectory("dat"), 0);
    char buffer[300];
    std::memset(buffer, '#', sizeof buffer);
    // The working directory comes back as a full Windows path.
    EXPECT_EQ(GetWorkingDirectory(buffer), 0);
    std::string expected = dir_.Windows("game\\dat");
    EXPECT_EQ(std::string(buffer), expected);
    // Byte 256 is untouched, so at most 256 bytes are written.
    EXPECT_EQ(buffer[256], '#');

    // Deeper than 256 bytes: nothing past the buffer, and no half path.
    std::filesystem::path deep = dir_.Path();
    while (deep.string().size() < 300) deep /= std::string(40, 'd');
    std::filesystem::create_directories(deep);
    ASSERT_EQ(ChangeWorkingDirectory(dir_.Windows(deep.lexically_relative(dir_.Path()).string()).c_str()), 0);
    std::memset(buffer, '#', sizeof buffer);
    GetWorkingDirectory(buffer);
    // A directory deeper than the buffer yields an empty string.
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[256], '#');
    std::int32_t index = -1;
    char rest[FullPathBufferSize];
    // With that deep working directory, no path resolves into an archive.
    EXPECT_EQ(FindArchiveForPath("x\\y", &index, rest), -1);
}

TEST_F(DataFileRouting, TableHoldsTheOperations) {
    const ArchiveLayer layer = MakeArchiveLayer();
    // Several slots share one signature, so a swap would still compile.
    EXPECT_EQ(layer.table.open, &OpenDataFile);
    EXPECT_EQ(layer.table.close, &CloseDataFile);
    EXPECT_EQ(layer.table.tell, &TellDataFile);
    EXPECT_EQ(layer.table.seek, &SeekDataFile);
    EXPECT_EQ(layer.table.read, &ReadDataFile);
    EXPECT_EQ(layer.table.eof, &IsDataFileEof);
    EXPECT_EQ(layer.table.readDone, &IsDataFileReadDone);
    EXPECT_EQ(layer.table.setDirectory, &ChangeWorkingDirectory);
    EXPECT_EQ(layer.table.getDirectory, &GetWorkingDirectory);
    EXPECT_EQ(layer.reset, &ResetArchiveState);
    EXPECT_EQ(layer.setKeyString, &SetArchiveKeyString);
    EXPECT_EQ(layer.shutdown, &ShutdownArchives);
    // The find operations return 0xFFFFFFFF and -1 for these inputs.
    EXPECT_EQ(layer.table.findFirst("*", nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(layer.table.findNext(0, nullptr), -1);
    EXPECT_EQ(layer.table.findClose(0), -1);
}

}  // namespace
