/*
 * Tests LoadArchive on images written to a temporary x.dxa. It checks which key strings open an
 * archive, the fallback to DefaultArchiveKey, which format versions are accepted, and the refusal
 * of short, unsigned or out-of-range files. A failed load must leave file and directoryBlock null,
 * and a load into a record that is already open must leave that record as it was. TearDown
 * compares live allocations with the SetUp baseline, so every path, including a forced allocation
 * failure, must free whatever it took.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "archive_fixture.h"
#include "platform/inspect.h"

namespace {

using fixture::Bytes;
using fixture::Directory;
using fixture::FileText;

fixture::Node SmallTree() {
    return Directory("", {FileText("a.txt", "alpha"), Directory("d", {FileText("b.txt", "beta")})});
}

class ArchiveOpen : public ::testing::Test {
protected:
    void SetUp() override {
        // The baseline is taken before the record is touched, so anything the load keeps and never
        // frees shows up in TearDown.
        baseline_ = platform::inspect::LiveAllocationCount();
        ClearArchive(&archive_);
    }
    void TearDown() override {
        CloseAndClearArchive(&archive_);
        // The record is closed before counting, so only leaked allocations remain.
        // FailAllocationsAfter(-1) then switches failure injection off for the next test.
        EXPECT_EQ(platform::inspect::LiveAllocationCount(), baseline_);
        platform::inspect::FailAllocationsAfter(-1);
    }

    // Writes the image as "x.dxa" and loads it under the key string.
    int Load(const Bytes& image, const char* keyString) {
        dir_.Write("x.dxa", image);
        return LoadArchive(&archive_, dir_.Windows("x.dxa").c_str(), keyString);
    }

    bool Finds(const char* path) { return FindArchiveFile(&archive_, path) != nullptr; }

    fixture::TempDir dir_;
    CArchive archive_;
    int baseline_ = 0;
};

TEST_F(ArchiveOpen, OpensUnderTheKeyStringThatDerivesTheSameKey) {
    struct Case {
        const char* writtenWith;
        const char* openedWith;
        int expected;
    };
    const Case cases[] = {
        {"Qzeb", "Qzeb", 0},       {"ab", "abab", 0},    {"ab", "ababababab", 0},
        {"abababababab", "ab", 0}, {"Qzeb", "Zzeb", -1}, {"Qzeb", nullptr, -1},
        {nullptr, nullptr, 0},     {nullptr, "", 0},  // an empty key string counts as none
    };
    // "ab" and "abab" both expand to "abababababab", so they open each other's archives. "Zzeb"
    // differs in one character and fails, as does opening without a key string.
    for (const Case& c : cases) {
        EXPECT_EQ(Load(fixture::BuildArchive(SmallTree(), 2, c.writtenWith), c.openedWith), c.expected)
            << (c.writtenWith ? c.writtenWith : "(none)") << " / " << (c.openedWith ? c.openedWith : "(none)");
        if (c.expected == 0) {
            EXPECT_TRUE(Finds("d\\b.txt"));
            // PollArchiveLoad returns 1 right after a successful LoadArchive, so the load is
            // complete when the call returns.
            EXPECT_EQ(PollArchiveLoad(&archive_), 1);
        } else {
            EXPECT_EQ(archive_.file, nullptr);
            EXPECT_EQ(archive_.directoryBlock, nullptr);
        }
        CloseAndClearArchive(&archive_);
    }
}

TEST_F(ArchiveOpen, FallsBackToTheDefaultKey) {
    // The image is scrambled with DefaultArchiveKey itself rather than a key derived from any
    // string, so only the fallback can open it.
    const Bytes image = fixture::Scramble(fixture::BuildPlainImage(SmallTree(), 1), DefaultArchiveKey.data());
    for (const char* keyString : {"Qzeb", "x", static_cast<const char*>(nullptr)}) {
        ASSERT_EQ(Load(image, keyString), 0);
        // After the fallback, the record holds the default key, which later reads of entries will
        // use.
        EXPECT_EQ(std::memcmp(archive_.key, DefaultArchiveKey.data(), ArchiveKeyLength), 0);
        EXPECT_TRUE(Finds("a.txt"));
        CloseAndClearArchive(&archive_);
    }
}

TEST_F(ArchiveOpen, VersionsZeroToThreeOpenAndFourIsRefused) {
    for (int version = 0; version <= 4; ++version) {
        // Versions 0 to 3 must open and show the nested entry; version 4 must fail with -1.
        EXPECT_EQ(Load(fixture::BuildArchive(SmallTree(), version, "Qzeb"), "Qzeb"), version <= 3 ? 0 : -1) << version;
        if (version <= 3) {
            EXPECT_TRUE(Finds("d\\b.txt")) << version;
        }
        CloseAndClearArchive(&archive_);
    }
}

TEST_F(ArchiveOpen, RefusesDamagedOrForeignFiles) {
    const Bytes plain = fixture::BuildPlainImage(SmallTree(), 2);
    // Writes a 32-bit value into the plain header and only then scrambles it with the right key.
    // The signature still matches, so each case reaches the check on that one field: offset 4 for
    // block size, 12 for block offset, 16 for the file table and 20 for the directory table.
    auto damaged = [&](std::size_t at, std::uint32_t value) {
        Bytes image = plain;
        fixture::Put32(image, at, value);
        return fixture::Scramble(image, fixture::KeyOf("Qzeb").data());
    };
    const Bytes good = fixture::Scramble(plain, fixture::KeyOf("Qzeb").data());
    struct Case {
        const char* what;
        Bytes image;
    };
    // The 23-byte case is one byte short of the header the loader needs. "good minus one byte"
    // keeps a valid header but cuts off the block's last byte.
    const Case cases[] = {
        {"empty file", {}},
        {"shorter than the header", Bytes(good.begin(), good.begin() + 23)},
        {"no signature", fixture::Scramble(Bytes(plain.size(), 0x41), fixture::KeyOf("Qzeb").data())},
        {"block cut off by the file's end", Bytes(good.begin(), good.end() - 1)},
        {"block offset past the end", damaged(12, 0x7FFFFFF0)},
        {"block size past the end", damaged(4, 0xFFFFFF00)},
        {"file table outside the block", damaged(16, 0x7FFFFFFF)},
        {"directory table outside the block", damaged(20, static_cast<std::uint32_t>(plain.size()))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Load(c.image, "Qzeb"), -1) << c.what;
        EXPECT_EQ(archive_.file, nullptr) << c.what;
        EXPECT_EQ(archive_.directoryBlock, nullptr) << c.what;
        // ClearArchive is enough between cases because a failed load holds nothing to close.
        ClearArchive(&archive_);
    }
    // A path that does not exist fails the same way as a damaged file.
    EXPECT_EQ(LoadArchive(&archive_, dir_.Windows("missing.dxa").c_str(), "Qzeb"), -1);
}

TEST_F(ArchiveOpen, NoMemoryForTheBlockFailsAndHoldsNothing) {
    dir_.Write("x.dxa", fixture::BuildArchive(SmallTree(), 2, "Qzeb"));
    // The first allocation fails, so the block cannot be read in. TearDown's count then proves
    // that nothing opened before the allocation is kept.
    platform::inspect::FailAllocationsAfter(0);
    EXPECT_EQ(LoadArchive(&archive_, dir_.Windows("x.dxa").c_str(), "Qzeb"), -1);
    EXPECT_EQ(archive_.file, nullptr);
}

TEST_F(ArchiveOpen, OpenRecordStaysAndClosingIsIdempotent) {
    ASSERT_EQ(Load(fixture::BuildArchive(SmallTree(), 3, "Qzeb"), "Qzeb"), 0);
    DiskFile* file = archive_.file;
    // A second load into a record that is already open returns -1 and leaves the first archive's
    // file and entries in place.
    EXPECT_EQ(LoadArchive(&archive_, dir_.Windows("x.dxa").c_str(), "Qzeb"), -1);
    EXPECT_EQ(archive_.file, file);
    EXPECT_TRUE(Finds("a.txt"));

    EXPECT_EQ(UnloadArchive(&archive_), 0);
    EXPECT_EQ(archive_.file, nullptr);
    CArchive empty;
    // Filling the record with 0x5A makes any write by UnloadArchive visible to the memcmp. Only
    // file is nulled, which marks the record as not open.
    std::memset(&empty, 0x5A, sizeof empty);
    empty.file = nullptr;
    const CArchive before = empty;
    EXPECT_EQ(UnloadArchive(&empty), 0);
    EXPECT_EQ(std::memcmp(&empty, &before, sizeof empty), 0);
    EXPECT_EQ(CloseAndClearArchive(&archive_), 0);
    // Closing twice returns 0 both times, so callers may close a record without checking its
    // state.
    EXPECT_EQ(CloseAndClearArchive(&archive_), 0);
}

}  // namespace
