/*
 * Packs random and fixed item trees into archive images with dxapack::BuildArchive, writes them
 * into a temporary game folder, and reads every file back through OpenDataFile and ReadDataFile to
 * compare the bytes. Before each test the PackRoundTrip fixture sets the reader's key to "Qzeb"
 * and makes that folder the current directory, so an archive written as game/NAME.dxa is reached
 * by paths such as NAME\file. After each test it closes unused archives and checks that none stay
 * open. The last test builds files on disk and checks dxapack::ScanFolder and Utf8ToShiftJis.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "archive/archive_fixture.h"
#include "archive/archive_table.h"
#include "archive/data_file_routing.h"
#include "archive_writer.h"
#include "sjis_names.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// UTF-8 text whatever the execution character set of this file.
std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// A random tree; files maps each path inside the archive (Shift-JIS, backslashes) to its bytes.
dxapack::ArchiveItem RandomTree(std::mt19937& random, int depth, const std::string& prefix,
                                std::map<std::string, Bytes>& files) {
    // Each name gets its child's index appended as a last digit, so siblings never share a name;
    // the table mixes ASCII, multi-byte names, both letter cases and a one-letter name.
    static const std::string names[] = {
        "a.bmp", "Title.PNG", "se_step.wav", "\x95\x5C.dat", "\x83\x5C\x83\x74\x83\x67", "long_name_of_some_length.mp3",
        "x",     "\xB1\xB2",  "dir",         "Sub"};
    // Sizes cover an empty file, one byte, sizes around twelve, one just below 4096, one just
    // above 65536 and one far larger.
    static const std::size_t sizes[] = {0, 1, 11, 12, 13, 100, 4095, 65537, 200000};
    dxapack::ArchiveItem item;
    item.directory = true;
    // One to five children.
    const int count = 1 + static_cast<int>(random() % 5);
    std::set<std::string> used;
    for (int i = 0; i < count; ++i) {
        std::string name = names[random() % std::size(names)] + std::to_string(i);
        dxapack::ArchiveItem child;
        child.name = name;
        // Only while depth remains, about one child in three becomes a subdirectory, and its files
        // are recorded under the parent prefix plus its name and a backslash, e.g. "dir1\a.bmp0".
        if (depth > 0 && random() % 3 == 0) {
            child = RandomTree(random, depth - 1, prefix + name + "\\", files);
            // The recursive call returns an unnamed directory item, so the name is set again after
            // the assignment.
            child.name = name;
        } else {
            const std::size_t size = sizes[random() % std::size(sizes)];
            Bytes data(size);
            const bool compressible = random() % 2 == 0;
            for (std::size_t b = 0; b < size; ++b)
                data[b] = static_cast<std::uint8_t>(compressible ? (b / 7) % 5 * 40 : random());
            child.data = data;
            files[prefix + name] = std::move(data);
        }
        item.children.push_back(std::move(child));
    }
    return item;
}

class PackRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved so TearDown can restore the working directory after the test moves into the game
        // folder.
        GetCurrentDirectoryA(sizeof saved_, saved_);
        ResetArchiveState();
        SetArchiveKeyString("Qzeb");
        std::filesystem::create_directories(dir_.Path() / "game");
        // Every lookup below is relative to this folder, so the test stops if it cannot be
        // entered.
        ASSERT_NE(SetCurrentDirectoryA(dir_.Windows("game").c_str()), 0);
    }
    void TearDown() override {
        // Closing unused archives first lets the count check catch any archive still held open.
        CloseUnusedArchives();
        EXPECT_EQ(archiveCount, 0);
        SetCurrentDirectoryA(saved_);
    }

    Bytes ReadThroughTable(const std::string& path) {
        // A zero handle means the file did not open; a failure is recorded and the empty result
        // also fails the comparison.
        const std::uint32_t handle = OpenDataFile(path.c_str(), 0, 1, 0);
        if (handle == 0) {
            ADD_FAILURE() << "cannot open " << path;
            return {};
        }
        Bytes bytes;
        std::uint8_t buffer[5000];
        // Each request is one more than the bytes read so far, modulo 5000, so reads grow 1, 2, 4,
        // 8 (after 7 bytes the next asks for 8) until they wrap; a read returning zero ends the
        // loop.
        while (std::int64_t n = ReadDataFile(buffer, 1, 1 + bytes.size() % sizeof buffer, handle))
            bytes.insert(bytes.end(), buffer, buffer + n);
        CloseDataFile(handle);
        return bytes;
    }

    fixture::TempDir dir_;
    char saved_[260] = {};
};

TEST_F(PackRoundTrip, EveryFileReadsBackThroughTheTable) {
    // The fixed seed gives the same trees on every run.
    std::mt19937 random(2024);
    for (int round = 0; round < 8; ++round) {
        std::map<std::string, Bytes> files;
        dxapack::ArchiveItem tree = RandomTree(random, 4, "", files);
        dxapack::ArchiveItem surelyPacked;
        surelyPacked.name = "packme";
        // A thousand equal bytes give every round one file that packing can shrink, so the
        // packedFiles check does not rest on the random data.
        surelyPacked.data = Bytes(1000, 'p');
        files["packme"] = surelyPacked.data;
        tree.children.push_back(surelyPacked);
        dxapack::PackOptions options;
        // Rounds 0 to 3 try versions 0 to 3 with packing on; rounds 4 to 7 repeat them with
        // packing on only in rounds 4 and 6.
        options.version = round % 4;
        options.pack = round < 4 || round % 2 == 0;
        options.keyString = "Qzeb";
        const dxapack::PackResult packed = dxapack::BuildArchive(tree, options);
        const std::string archiveName = "r" + std::to_string(round);
        dir_.Write("game/" + archiveName + ".dxa", packed.image);
        // Versions 0 and 1 report no packed files even when packing is asked for.
        if (options.version >= 2 && options.pack)
            EXPECT_GT(packed.stats.packedFiles, 0u) << round;
        else
            EXPECT_EQ(packed.stats.packedFiles, 0u) << round;
        // The archive's file name without .dxa is the first folder of every path read back.
        for (const auto& [path, bytes] : files)
            EXPECT_EQ(ReadThroughTable(archiveName + "\\" + path), bytes) << round << ": " << path;
    }
}

TEST_F(PackRoundTrip, InterleavedReadsOfTwoFiles) {
    dxapack::ArchiveItem root;
    root.directory = true;
    for (const char* name : {"one", "two"}) {
        dxapack::ArchiveItem file;
        file.name = name;
        // name[1] is 'n' only for "one", so the files get different patterns, i*7 and i*13 cut to
        // eight bits.
        for (int i = 0; i < 50000; ++i) file.data.push_back(static_cast<std::uint8_t>(i * (name[1] == 'n' ? 7 : 13)));
        root.children.push_back(file);
    }
    for (bool pack : {false, true}) {
        dxapack::PackOptions options;
        options.pack = pack;
        options.keyString = "Qzeb";
        dir_.Write(pack ? "game/p.dxa" : "game/s.dxa", dxapack::BuildArchive(root, options).image);
        const std::string folder = pack ? "p\\" : "s\\";
        const std::uint32_t a = OpenDataFile((folder + "one").c_str(), 0, 1, 0);
        const std::uint32_t b = OpenDataFile((folder + "two").c_str(), 0, 1, 0);
        ASSERT_NE(a, 0u);
        ASSERT_NE(b, 0u);
        Bytes readA;
        Bytes readB;
        std::uint8_t buffer[997];
        // Piece lengths run 1, 8, 57, 400, 808 and so on, always between 1 and 997 so they fit the
        // buffer. Reads alternate between the two handles, so each must keep its own position; a
        // finished file keeps returning zero until the other is done.
        for (std::size_t piece = 1; readA.size() < 50000 || readB.size() < 50000; piece = piece * 7 % 997 + 1) {
            std::int64_t n = ReadDataFile(buffer, 1, piece, a);
            readA.insert(readA.end(), buffer, buffer + n);
            // Here the piece length goes in the other size argument; the returned value is still
            // added as a byte count.
            n = ReadDataFile(buffer, piece, 1, b);
            readB.insert(readB.end(), buffer, buffer + n);
        }
        EXPECT_EQ(readA, root.children[0].data) << pack;
        EXPECT_EQ(readB, root.children[1].data) << pack;
        CloseDataFile(a);
        CloseDataFile(b);
    }
}

TEST_F(PackRoundTrip, KeyChoices) {
    dxapack::ArchiveItem root;
    root.directory = true;
    dxapack::ArchiveItem file;
    file.name = "f";
    file.data = {'o', 'k'};
    root.children.push_back(file);
    dxapack::PackOptions other;
    other.keyString = "Other";
    dir_.Write("game/other.dxa", dxapack::BuildArchive(root, other).image);
    // The reader's key is still "Qzeb", so an archive built with another key gives handle 0.
    EXPECT_EQ(OpenDataFile("other\\f", 0, 1, 0), 0u);  // refused, and no plain folder either
    EXPECT_EQ(archiveCount, 0);
    dxapack::PackOptions none;
    // An archive built with no key is read after the reader's key is cleared as well.
    none.keyString.reset();
    dir_.Write("game/none.dxa", dxapack::BuildArchive(root, none).image);
    SetArchiveKeyString(nullptr);
    EXPECT_EQ(ReadThroughTable("none\\f"), (Bytes{'o', 'k'}));
    // The braced options are version 4, key "Qzeb" and packing on; version 4 lies outside the 0 to
    // 3 used above, and BuildArchive throws.
    EXPECT_THROW(dxapack::BuildArchive(root, dxapack::PackOptions{4, "Qzeb", true}), std::invalid_argument);
}

TEST(ScanFolder, NamesBecomeShiftJisAndCaseTwinsAreRefused) {
    fixture::TempDir dir;
    dir.Write(Utf8(u8"src/表.txt"), {'1'});
    dir.Write(Utf8(u8"src/ソフト/b.BMP"), {'2', '3'});
    dir.Write("src/empty", {});
    // Files become data items and subfolders directory items, with names converted from UTF-8.
    const dxapack::ArchiveItem tree = dxapack::ScanFolder(dir.Path() / "src");
    ASSERT_EQ(tree.children.size(), 3u);
    EXPECT_EQ(tree.children[0].name, "empty");
    EXPECT_EQ(tree.children[1].name, "\x83\x5C\x83\x74\x83\x67");  // sorted by the UTF-8 names
    EXPECT_TRUE(tree.children[1].directory);
    EXPECT_EQ(tree.children[1].children.at(0).data, (Bytes{'2', '3'}));
    EXPECT_EQ(tree.children[2].name, "\x95\x5C.txt");
    EXPECT_EQ(dxapack::Utf8ToShiftJis(Utf8(u8"ムルクノ")), "\x83\x80\x83\x8B\x83\x4E\x83\x6D");
    // A character with no Shift-JIS form gives an empty optional.
    EXPECT_FALSE(dxapack::Utf8ToShiftJis(Utf8(u8"\U0001F383")).has_value());

    dir.Write("twins/Name.txt", {'a'});
    dir.Write("twins/NAME.TXT", {'b'});
    // Names differing only in case are refused.
    EXPECT_THROW(dxapack::ScanFolder(dir.Path() / "twins"), std::runtime_error);
    dir.Write("slash/a\\b", {'a'});
    EXPECT_THROW(dxapack::ScanFolder(dir.Path() / "slash"), std::runtime_error);
}

}  // namespace
