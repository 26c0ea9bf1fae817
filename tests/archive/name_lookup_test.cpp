#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "archive_fixture.h"

namespace {

using fixture::Bytes;
using fixture::Directory;
using fixture::FileText;

// An archive held in memory, its directory block in a buffer of exactly its size, so that
// a sanitizer notices any read past it.
struct InMemoryArchive {
    std::unique_ptr<std::uint8_t[]> block;
    Bytes image;
    CArchive archive{};

    InMemoryArchive(const fixture::Node& root, int version) : image(fixture::BuildPlainImage(root, version)) {
        std::memcpy(&archive.header, image.data(), sizeof archive.header);
        Attach();
    }

    // Rebuilds the pointers after the block was changed in image.
    void Attach() {
        const auto& h = archive.header;
        block = std::make_unique<std::uint8_t[]>(h.directoryBlockSize);
        std::memcpy(block.get(), image.data() + h.directoryBlockOffset, h.directoryBlockSize);
        archive.directoryBlock = block.get();
        archive.nameTable = block.get();
        archive.fileTable = block.get() + h.fileTableOffset;
        archive.rootDirectory = reinterpret_cast<CArchiveDirectory*>(block.get() + h.directoryTableOffset);
        archive.currentDirectory = archive.rootDirectory;
    }

    void Patch32(std::uint32_t blockOffset, std::uint32_t value) {
        fixture::Put32(image, archive.header.directoryBlockOffset + blockOffset, value);
        Attach();
    }

    std::string Read(const char* path) {
        const CArchiveEntry* entry = FindArchiveFile(&archive, path);
        EXPECT_EQ(archive.currentDirectory, archive.rootDirectory) << path;
        if (entry == nullptr) return "<none>";
        const auto* data = image.data() + archive.header.dataAreaOffset + entry->dataOffset;
        return std::string(data, data + entry->dataSize);
    }
};

fixture::Node LookupTree() {
    return Directory(
        "", {
                FileText("Data.txt", "data"),
                Directory("sub", {FileText("Inner.bin", "inner"), Directory("deep", {FileText("x", "deep x")})}),
                Directory("same", {FileText("f", "same f")}),
                FileText("same", "same file"),
                Directory("\x95\x5C", {FileText("k", "sjis k")}),  // its second byte is a backslash
                FileText("a/b", "slash"),
                FileText("dup", "first dup"),
                FileText("DUP", "second dup"),
                Directory(".", {FileText("y", "dot y")}),
                FileText("\x82\x81", "full-width a"),
            });
}

TEST(NameKey, WordsSumAndZeroFill) {
    struct Case {
        const char* text;
        int length;
        int words;
        Bytes keyBytes;  // without the zero fill
    };
    const Case cases[] = {
        {"", 0, 1, {}},
        {"abc", 3, 1, {'A', 'B', 'C'}},
        {"abcd", 4, 2, {'A', 'B', 'C', 'D'}},
        {"a1_z\\rest", 4, 2, {'A', '1', '_', 'Z'}},
        {"\x95\x5Cx", 3, 1, {0x95, 0x5C, 'X'}},            // pair kept whole, not split
        {"\x82\x81\xB1q", 4, 2, {0x82, 0x81, 0xB1, 'Q'}},  // full-width and half-width unchanged
        {"a\x81", 2, 1, {'A', 0x81}},                      // a lead byte at the end stands alone
    };
    for (const Case& c : cases) {
        CNameKey key{};
        std::memset(key.words, 0xCC, sizeof key.words);
        int length = -1;
        EXPECT_EQ(MakeNameKey(&key, c.text, &length), 0) << c.text;
        EXPECT_EQ(length, c.length) << c.text;
        EXPECT_EQ(key.keyWords, c.words) << c.text;
        Bytes expected = c.keyBytes;
        expected.resize(static_cast<std::size_t>(c.words) * 4, 0);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(key.words);
        EXPECT_EQ(Bytes(bytes, bytes + expected.size()), expected) << c.text;
        int sum = 0;
        for (std::uint8_t b : c.keyBytes) sum += b;
        EXPECT_EQ(key.keySum, sum) << c.text;
    }
}

TEST(NameKey, ComponentLengthLimit) {
    CNameKey key{};
    const std::string longest(NameKeyMaxBytes, 'n');
    EXPECT_EQ(MakeNameKey(&key, longest.c_str(), nullptr), 0);
    EXPECT_EQ(key.keyWords, 256);
    const std::string tooLong(NameKeyMaxBytes + 1, 'n');
    int length = 0;
    EXPECT_EQ(MakeNameKey(&key, tooLong.c_str(), &length), -1);
    EXPECT_EQ(length, NameKeyMaxBytes + 1);
    EXPECT_EQ(key.keyWords, 0);
}

TEST(ArchiveLookup, FindsFilesByEveryPathRule) {
    for (int version : {0, 2}) {
        InMemoryArchive a(LookupTree(), version);
        struct Case {
            const char* path;
            const char* expected;
        };
        const Case cases[] = {
            {"data.txt", "data"},
            {"DATA.TXT", "data"},
            {"sub\\inner.bin", "inner"},
            {"SUB\\DEEP\\X", "deep x"},
            {"\\data.txt", "data"},
            {"data.txt\\", "data"},
            {"sub\\inner.bin\\", "inner"},
            {"\\sub\\inner.bin", "inner"},
            {"sub\\\\data.txt", "data"},  // an empty component goes back to the root
            {"sub", "<none>"},
            {"sub\\deep", "<none>"},
            {"sub\\", "<none>"},
            {"same", "same file"},  // no separator: only files are searched
            {"\\same", "<none>"},   // with one, the subdirectory of that name wins
            {"same\\", "<none>"},
            {"same\\f", "same f"},
            {"nosuch\\x", "<none>"},
            {"data.txt\\x", "<none>"},  // a file is no directory
            {"sub\\missing", "<none>"},
            {"missing", "<none>"},
            {"\x95\x5C\\k", "sjis k"},
            {"a/b", "slash"},
            {"a\\b", "<none>"},
            {"dup", "first dup"},
            {".\\y", "dot y"},  // inside a longer path "." is a name
            {"\x82\x81", "full-width a"},
            {"\x82\x82", "<none>"},  // a double-byte letter is never case-folded
        };
        for (const Case& c : cases) EXPECT_EQ(a.Read(c.path), c.expected) << "version " << version << ": " << c.path;
    }
}

TEST(ArchiveLookup, ChangeDirectoryWalksAndReportsTheLastKey) {
    InMemoryArchive a(LookupTree(), 2);
    CArchive& archive = a.archive;
    CArchiveDirectory* root = archive.rootDirectory;

    EXPECT_EQ(ChangeArchiveDirectory(&archive, "..", nullptr), -1);
    EXPECT_EQ(archive.currentDirectory, root);
    EXPECT_EQ(ChangeArchiveDirectory(&archive, "sub\\deep\\", nullptr), 0);
    CArchiveDirectory* deep = archive.currentDirectory;
    EXPECT_NE(deep, root);
    EXPECT_EQ(ChangeArchiveDirectory(&archive, ".", nullptr), 0);
    EXPECT_EQ(archive.currentDirectory, deep);
    EXPECT_EQ(ChangeArchiveDirectory(&archive, "..", nullptr), 0);
    CArchiveDirectory* sub = archive.currentDirectory;
    EXPECT_NE(sub, deep);
    EXPECT_NE(sub, root);
    EXPECT_EQ(ChangeArchiveDirectory(&archive, "\\", nullptr), 0);
    EXPECT_EQ(archive.currentDirectory, root);

    CNameKey key{};
    EXPECT_EQ(ChangeArchiveDirectory(&archive, "sub\\nothere\\deep", &key), -1);
    EXPECT_EQ(archive.currentDirectory, sub);  // the deepest directory reached
    CNameKey expected{};
    MakeNameKey(&expected, "NOTHERE", nullptr);
    EXPECT_EQ(key.keyWords, expected.keyWords);
    EXPECT_EQ(key.keySum, expected.keySum);
    EXPECT_EQ(std::memcmp(key.words, expected.words, expected.keyWords * 4u), 0);
}

TEST(ArchiveLookup, DamagedOffsetsFindNothingOutsideTheBlock) {
    // Root record at the directory table's start: its entryCount at +8, firstEntryOffset at +12.
    InMemoryArchive a(LookupTree(), 2);
    const std::uint32_t root = a.archive.header.directoryTableOffset;
    const std::uint32_t files = a.archive.header.fileTableOffset;

    a.Patch32(root + 8, 0xFFFFFFFF);  // more entries than the block holds
    EXPECT_EQ(a.Read("data.txt"), "data");
    EXPECT_EQ(a.Read("nothing here"), "<none>");

    a.Patch32(root + 12, 0x7FFFFFF0);  // entries far past the block
    EXPECT_EQ(a.Read("data.txt"), "<none>");

    InMemoryArchive b(LookupTree(), 2);
    b.Patch32(files + 0, 0xFFFFFFF0);  // first entry's name outside the block
    EXPECT_EQ(b.Read("data.txt"), "<none>");
    b.Patch32(files + 44 + 32, 0x7FFFFFFF);  // "sub" leads to a directory record outside
    EXPECT_EQ(b.Read("sub\\inner.bin"), "<none>");

    InMemoryArchive c(LookupTree(), 2);
    c.Patch32(files + 0, c.archive.header.directoryBlockSize - 2);  // a name record cut by the block's end
    EXPECT_EQ(c.Read("data.txt"), "<none>");

    InMemoryArchive d(LookupTree(), 0);
    d.Patch32(d.archive.header.directoryTableOffset + 4, 0x7FFFFFF0);  // a parent outside the block
    EXPECT_EQ(ChangeArchiveDirectory(&d.archive, "..", nullptr), -1);
}

}  // namespace
