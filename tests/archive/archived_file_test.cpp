/*
 * Tests three ways of reading entries of a loaded archive. CArchivedFile, through
 * OpenArchivedFile, Read, Seek, Tell and Eof, decodes a packed entry's whole LZ stream when it
 * opens. LoadArchivedFileWhole decodes into memory from the caller's allocator. CPiecewiseFile
 * decodes on demand through a window and can rest without holding memory. Each stream built here
 * starts with two little-endian 32-bit sizes, the decoded size and the total stream length,
 * followed by the escape byte 0x10 at offset 8. The fixture loads every image under "Qzeb" and
 * checks that live allocations return to the count taken at construction.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "archive/archived_file.h"
#include "archive/lz_decoder.h"
#include "archive/piecewise_file.h"
#include "archive_fixture.h"
#include "platform/inspect.h"

namespace {

using fixture::Bytes;
using fixture::Directory;
using fixture::File;
using fixture::FileText;

// The first worked stream: "abcabcabca" and the escape byte, 11 bytes.
const Bytes PackedAbc{0x0B, 0, 0, 0, 0x11, 0, 0, 0, 0x10, 0x61, 0x62, 0x63, 0x10, 0x19, 0x02, 0x10, 0x10};
// Ten letters followed by the escape byte as a literal value: 11 bytes, matching the 0x0B in
// PackedAbc's first field.
const std::string PlainAbc = "abcabcabca\x10";

// Gives an entry its plain text plus a packed stream. An empty stream leaves the entry stored, as
// the "stored" entries show.
fixture::Node Packed(std::string name, std::string decoded, Bytes stream) {
    fixture::Node node = FileText(std::move(name), decoded);
    node.packedStream = std::move(stream);
    return node;
}

class ArchivedFileTest : public ::testing::Test {
protected:
    // The archive is closed before failure injection is switched off and allocations are counted,
    // so any decoded buffers it holds are freed first.
    void TearDown() override {
        CloseAndClearArchive(&archive_);
        platform::inspect::FailAllocationsAfter(-1);
        EXPECT_EQ(platform::inspect::LiveAllocationCount(), baseline_);
    }

    void Load(const fixture::Node& root, int version) {
        // Closes any earlier load, so one test may call Load more than once.
        CloseAndClearArchive(&archive_);
        image_ = fixture::BuildArchive(root, version, "Qzeb");
        dir_.Write("x.dxa", image_);
        ASSERT_EQ(LoadArchive(&archive_, dir_.Windows("x.dxa").c_str(), "Qzeb"), 0);
    }

    std::string ReadAll(CArchivedFile* file, std::size_t piece) {
        std::string text;
        char buffer[64];
        while (std::int64_t n = ReadArchivedFile(file, buffer, piece)) text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }

    // Initialised at construction, before dir_ and archive_ allocate anything, so TearDown
    // measures the test's own leaks.
    int baseline_ = platform::inspect::LiveAllocationCount();
    fixture::TempDir dir_;
    Bytes image_;
    CArchive archive_{};
};

TEST_F(ArchivedFileTest, ReadsToTheEndAndTheFlagFollows) {
    Load(Directory("", {FileText("ten", "0123456789"), File("empty", {})}), 2);
    CArchivedFile file{};
    // "TEN" finds the entry written as "ten", so name lookup ignores case.
    ASSERT_EQ(OpenArchivedFile(&file, &archive_, "TEN", 0), 0);
    char buffer[8];
    const int expected[] = {4, 4, 2};
    // The flag stays 0 after each read that returns bytes, including the short read of 2. Only a
    // read that returns 0 sets it to -1.
    for (int n : expected) {
        EXPECT_EQ(ReadArchivedFile(&file, buffer, 4), n);
        EXPECT_EQ(IsArchivedFileEof(&file), 0);
    }
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(ReadArchivedFile(&file, buffer, 4), 0);
    EXPECT_EQ(IsArchivedFileEof(&file), -1);
    EXPECT_EQ(ReadArchivedFile(&file, buffer, 4), 0);
    // Seeking back to the start clears the end flag.
    EXPECT_EQ(SeekArchivedFile(&file, 0, 0), 0);
    EXPECT_EQ(IsArchivedFileEof(&file), 0);
    EXPECT_EQ(ReadAll(&file, 3), "0123456789");
    EXPECT_EQ(PollArchivedFileRead(&file), 1);
    CloseArchivedFile(&file);

    CArchivedFile empty{};
    ASSERT_EQ(OpenArchivedFile(&empty, &archive_, "EMPTY", 0), 0);
    // An empty entry's first read returns 0 and sets the flag at once.
    EXPECT_EQ(ReadArchivedFile(&empty, buffer, 4), 0);
    EXPECT_EQ(IsArchivedFileEof(&empty), -1);
    CloseArchivedFile(&empty);
}

TEST_F(ArchivedFileTest, SeeksAreClamped) {
    Load(Directory("", {FileText("ten", "0123456789")}), 0);
    CArchivedFile file{};
    ASSERT_EQ(OpenArchivedFile(&file, &archive_, "TEN", 0), 0);
    struct Case {
        std::int64_t start;
        std::int64_t offset;
        int origin;
        std::int64_t expected;
    };
    // Origins 0, 1 and 2 are start, current and end; results are clamped to 0..10. For example:
    // {0,-3,2} gives 10 - 3 = 7; {5,100,1} gives 105, clamped to 10; {3,-4,1} gives -1, clamped to
    // 0. The unknown origin 7 acts as the start, giving 4. INT64_MAX from the current position and
    // INT64_MIN from the end clamp without overflowing.
    const Case cases[] = {
        {0, -3, 2, 7}, {5, 100, 1, 10},       {5, -5, 0, 0},        {9, 4, 7, 4},
        {3, -4, 1, 0}, {0, INT64_MAX, 1, 10}, {0, INT64_MIN, 2, 0},
    };
    for (const Case& c : cases) {
        SeekArchivedFile(&file, c.start, 0);
        EXPECT_EQ(SeekArchivedFile(&file, c.offset, c.origin), 0);
        EXPECT_EQ(TellArchivedFile(&file), c.expected) << c.offset << " from " << c.origin;
    }
    SeekArchivedFile(&file, 7, 0);
    // From 7, reads of 4 return "789" in one short read, and the next read returns 0.
    EXPECT_EQ(ReadAll(&file, 4), "789");
    CloseArchivedFile(&file);
}

TEST_F(ArchivedFileTest, InterleavedStoredFilesReadTheirOwnBytes) {
    std::string a(100, ' ');
    std::string b(77, ' ');
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<char>('A' + i % 26);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>('a' + i % 13);
    Load(Directory("", {FileText("a", a), Directory("s", {FileText("b", b)})}), 3);
    CArchivedFile fa{};
    CArchivedFile fb{};
    ASSERT_EQ(OpenArchivedFile(&fa, &archive_, "A", 0), 0);
    ASSERT_EQ(OpenArchivedFile(&fb, &archive_, "S\\B", 0), 0);
    std::string readA;
    std::string readB;
    char buffer[16];
    // Uneven pieces start reads at offsets that are no multiple of the key length.
    for (std::size_t piece = 5; readA.size() < a.size() || readB.size() < b.size(); piece = piece % 11 + 1) {
        // A file that is already at its end returns 0, so only the other file advances until both
        // are complete.
        readA.append(buffer, static_cast<std::size_t>(ReadArchivedFile(&fa, buffer, piece)));
        readB.append(buffer, static_cast<std::size_t>(ReadArchivedFile(&fb, buffer, piece + 2)));
    }
    EXPECT_EQ(readA, a);
    EXPECT_EQ(readB, b);
    CloseArchivedFile(&fa);
    CloseArchivedFile(&fb);
}

TEST_F(ArchivedFileTest, PackedEntriesDecodeAtTheOpen) {
    fixture::Node stored = Packed("stored", "stored bytes", {});
    Load(Directory("", {Packed("abc", PlainAbc, PackedAbc), stored}), 2);
    CArchivedFile file{};
    ASSERT_EQ(OpenArchivedFile(&file, &archive_, "abc", 0), 0);
    // After the open, the decoded buffer is held and the packed buffer is not.
    EXPECT_NE(file.decoded, nullptr);
    EXPECT_EQ(file.packed, nullptr);
    EXPECT_EQ(ReadAll(&file, 4), PlainAbc);
    // 11 - 4 = 7, so the rest is "bca" followed by the escape byte.
    SeekArchivedFile(&file, -4, 2);
    EXPECT_EQ(ReadAll(&file, 64), PlainAbc.substr(7));
    CloseArchivedFile(&file);

    ASSERT_EQ(OpenArchivedFile(&file, &archive_, "stored", 0), 0);
    // An empty packed stream leaves the entry stored, so nothing is decoded and reads come
    // straight from the archive.
    EXPECT_EQ(file.decoded, nullptr);
    EXPECT_EQ(ReadAll(&file, 5), "stored bytes");
    CloseArchivedFile(&file);
}

TEST_F(ArchivedFileTest, DamagedEntriesFailToOpen) {
    Bytes broken = PackedAbc;
    broken[14] = 0x30;  // the match now reaches before the output's start
    Bytes longer = PackedAbc;
    longer[0] = 0x0C;  // claims one byte more than it makes
    // "big" has a header that claims far more bytes than its single literal makes, so decoding
    // falls short of the declared size.
    Load(Directory("", {Packed("broken", PlainAbc, broken), Packed("short", PlainAbc + "!", longer),
                        Packed("big", std::string(50000, 'x'), Bytes{0x50, 0xC3, 0, 0, 0x0A, 0, 0, 0, 0x10, 'x'}),
                        FileText("last", "stored at the end")}),
         2);
    CArchivedFile file{};
    for (const char* path : {"broken", "short", "big", "missing"}) {
        EXPECT_EQ(OpenArchivedFile(&file, &archive_, path, 0), -1) << path;
        // A failed open leaves entry null, so the same CArchivedFile can be reused without
        // closing.
        EXPECT_EQ(file.entry, nullptr) << path;
    }

    // A stored entry whose bytes would run past the archive file's end.
    CArchiveEntry* last = const_cast<CArchiveEntry*>(FindArchiveFile(&archive_, "last"));
    ASSERT_NE(last, nullptr);
    last->dataSize = 0x1000;
    EXPECT_EQ(OpenArchivedFile(&file, &archive_, "last", 0), -1);
    last->dataSize = 17;
    // An offset far past the file's end must be refused even though dataSize fits.
    last->dataOffset = 0x7FFFFFF0;
    EXPECT_EQ(OpenArchivedFile(&file, &archive_, "last", 0), -1);
}

TEST_F(ArchivedFileTest, NoMemoryForAPackedEntryHoldsNothing) {
    Load(Directory("", {Packed("abc", PlainAbc, PackedAbc)}), 2);
    // A limit of 0 fails the first allocation and a limit of 1 fails the second, covering both
    // allocations a packed open makes. Either way the count must return to `before`.
    for (int allowed : {0, 1}) {
        const int before = platform::inspect::LiveAllocationCount();
        platform::inspect::FailAllocationsAfter(allowed);
        CArchivedFile file{};
        EXPECT_EQ(OpenArchivedFile(&file, &archive_, "abc", 0), -1);
        EXPECT_EQ(file.decoded, nullptr);
        platform::inspect::FailAllocationsAfter(-1);
        EXPECT_EQ(platform::inspect::LiveAllocationCount(), before);
    }
}

// An LZ stream of one literal and `matches` tokens of 8195 bytes each (the longest a
// 4-byte token makes): tens of kilobytes that decode to over a hundred megabytes.
Bytes ExpandingStream(std::uint32_t matches) {
    // Decoded size is one literal plus 8195 per match. Encoded size is 8 size bytes plus the
    // escape, which makes 9, then 1 literal and 4 bytes per token. For example, 2 matches give
    // 16391 decoded bytes and 18 encoded bytes.
    const std::uint32_t decoded = 1 + matches * 8195;
    const std::uint32_t encoded = 9 + 1 + matches * 4;
    Bytes stream;
    fixture::Append32(stream, decoded);
    fixture::Append32(stream, encoded);
    stream.push_back(0x10);  // the escape
    stream.push_back('x');
    for (std::uint32_t i = 0; i < matches; ++i)
        stream.insert(stream.end(), {0x10, 0xFD, 0xFF, 0x00});  // length 8195, distance 1
    return stream;
}

// Whole-file loads into memory that the caller gives, counting the requests.
struct CountingAllocator {
    Bytes memory;
    // Counts requests, so a test can show that a refusal came before any memory was asked for.
    int calls = 0;

    static void* Allocate(void* context, std::size_t size) {
        auto* self = static_cast<CountingAllocator*>(context);
        self->calls += 1;
        self->memory.resize(size);
        return self->memory.data();
    }
};

TEST_F(ArchivedFileTest, EntriesBeyondTheDataFileLimitAreRefusedBeforeDecoding) {
    // One match more than fits, so the decoded size passes MaxDataFileBytes by less than 8195.
    const std::uint32_t matches = MaxDataFileBytes / 8195 + 1;
    const Bytes stream = ExpandingStream(matches);
    // Keeping the stream small shows that the refusal rests on the declared size and not on the
    // input's length.
    ASSERT_LT(stream.size(), 70'000u);
    Load(Directory("", {Packed("huge", "x", stream)}), 2);
    // The fixture sizes an entry by the text given; this one declares what its stream makes.
    auto* entry = const_cast<CArchiveEntry*>(FindArchiveFile(&archive_, "huge"));
    ASSERT_NE(entry, nullptr);
    // Sets the entry's size to what its stream really decodes to, which passes the limit.
    entry->dataSize = 1 + matches * 8195;
    ASSERT_GT(entry->dataSize, MaxDataFileBytes);

    CArchivedFile file{};
    EXPECT_EQ(OpenArchivedFile(&file, &archive_, "huge", 0), -1);
    EXPECT_EQ(file.decoded, nullptr);
    CountingAllocator allocator;
    EXPECT_EQ(LoadArchivedFileWhole(&archive_, "huge", CountingAllocator::Allocate, &allocator), -1);
    // Both paths refuse before decoding, and the whole-load path refuses before asking the
    // allocator for any memory.
    EXPECT_EQ(allocator.calls, 0);
}

TEST_F(ArchivedFileTest, WholeLoadsDecodeIntoTheCallersMemoryOnly) {
    Bytes broken = PackedAbc;
    broken[14] = 0x30;
    Load(Directory("", {Packed("abc", PlainAbc, PackedAbc), Packed("stored", "stored bytes", {}),
                        Packed("broken", PlainAbc, broken)}),
         2);
    CountingAllocator allocator;
    const int before = platform::inspect::LiveAllocationCount();
    // Returns the decoded size, 11, after one request sized for the whole entry.
    ASSERT_EQ(LoadArchivedFileWhole(&archive_, "abc", CountingAllocator::Allocate, &allocator),
              static_cast<std::int64_t>(PlainAbc.size()));
    EXPECT_EQ(allocator.calls, 1);
    EXPECT_EQ(std::string(allocator.memory.begin(), allocator.memory.end()), PlainAbc);
    // The library's own live allocations are unchanged, so the decode wrote straight into the
    // caller's memory.
    EXPECT_EQ(platform::inspect::LiveAllocationCount(), before);

    // A stored entry returns NotLoadedWhole rather than -1. This tells it apart from a broken or
    // missing entry, which fail with -1.
    EXPECT_EQ(LoadArchivedFileWhole(&archive_, "stored", CountingAllocator::Allocate, &allocator), NotLoadedWhole);
    EXPECT_EQ(LoadArchivedFileWhole(&archive_, "broken", CountingAllocator::Allocate, &allocator), -1);
    EXPECT_EQ(LoadArchivedFileWhole(&archive_, "missing", CountingAllocator::Allocate, &allocator), -1);
    EXPECT_EQ(platform::inspect::LiveAllocationCount(), before);
}

// Past a window of pseudo-random literals (never the escape 0x10): a match from the
// farthest a back-reference reaches, an escaped escape, matches from 1 and 3 back, and more
// literals.
Bytes FarReachingStream() {
    Bytes stream(9, 0);
    // The 9-byte head holds two sizes that are filled in last, plus the escape byte at offset 8.
    stream[8] = 0x10;
    const auto literals = [&stream](std::uint32_t count, std::uint32_t seed) {
        for (std::uint32_t i = 0; i < count; ++i) {
            // A multiplicative hash picks each literal; 0x10 becomes 0x11 so that no literal
            // starts a token.
            const auto byte = static_cast<std::uint8_t>((i + seed) * 2654435761u >> 13);
            stream.push_back(byte == 0x10 ? 0x11 : byte);
        }
    };
    literals(LzWindowBytes + 5000, 0);
    stream.insert(stream.end(), {0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});  // 8195 bytes from 2^24 back
    stream.insert(stream.end(), {0x10, 0x10});
    for (int i = 0; i < 3; ++i) stream.insert(stream.end(), {0x10, 0xFD, 0xFF, 0x00});  // 8195 from 1 back
    stream.insert(stream.end(), {0x10, 0x04, 0x03, 0x02});                              // 100 from 3 back
    literals(1000, 7);
    // The escaped escape makes a single byte, so the total is the window plus 38881 bytes.
    const std::uint32_t decoded = LzWindowBytes + 5000 + 8195 + 1 + 3 * 8195 + 100 + 1000;
    fixture::Put32(stream, 0, decoded);
    // As in PackedAbc, the encoded size is the whole stream's length, header included.
    fixture::Put32(stream, 4, static_cast<std::uint32_t>(stream.size()));
    return stream;
}

class PiecewiseFileTest : public ArchivedFileTest {
protected:
    // Copies `count` bytes at `offset` with one read.
    Bytes Read(CPiecewiseFile* file, std::uint64_t offset, std::size_t count) {
        Bytes bytes(count);
        bytes.resize(
            static_cast<std::size_t>(std::max<std::int64_t>(0, ReadPiecewiseFile(file, offset, bytes.data(), count))));
        return bytes;
    }
};

TEST_F(PiecewiseFileTest, ReadsGiveTheWholeDecodeInAnyOrderWithinOneWindow) {
    const Bytes stream = FarReachingStream();
    Bytes whole(LzWindowBytes + 64 * 1024);
    LzDecodeOutcome outcome{};
    // The reference decode needs room for the window plus 38881 bytes, which fits in the 64 KiB of
    // headroom.
    const std::uint32_t size = DecodeLz(stream.data(), static_cast<std::uint32_t>(stream.size()), whole.data(),
                                        static_cast<std::uint32_t>(whole.size()), &outcome);
    ASSERT_TRUE(outcome.wellFormed);
    whole.resize(size);
    fixture::Node node = File("far", whole);
    node.packedStream = stream;
    Load(Directory("", {node}), 2);
    const auto slice = [&whole](std::size_t offset, std::size_t count) {
        return Bytes(whole.begin() + static_cast<std::ptrdiff_t>(offset),
                     whole.begin() + static_cast<std::ptrdiff_t>(std::min(whole.size(), offset + count)));
    };

    CPiecewiseFile file{};
    bool stored = true;
    // `stored` starts true, so the open is seen to write false for a packed entry.
    ASSERT_EQ(OpenPiecewiseFile(&file, &archive_, "FAR", &stored), 0);
    EXPECT_FALSE(stored);
    EXPECT_EQ(file.window, nullptr) << "no memory before the first read";
    // Counted after the open, so the reads can be compared against it once the file rests.
    const int held = platform::inspect::LiveAllocationCount();
    constexpr std::size_t Piece = (1 << 20) + 7;
    // Pieces of 1 MiB + 7 make every read start at an uneven point inside the decode.
    for (std::size_t at = 0; at < size; at += Piece) ASSERT_EQ(Read(&file, at, Piece), slice(at, Piece)) << at;
    // A read at the decoded size returns nothing and is not an error.
    EXPECT_EQ(Read(&file, size, 10), Bytes());
    EXPECT_EQ(Read(&file, 3, 1000), slice(3, 1000)) << "back past the window: decoded again";
    // Walks from the end back to 0 in chunks of 3 * Piece. min() keeps `at` from going below 0, so
    // the last chunk may be shorter.
    for (std::size_t end = size; end > 0; end -= std::min<std::size_t>(end, 3 * Piece)) {
        const std::size_t at = end - std::min<std::size_t>(end, 3 * Piece);
        ASSERT_EQ(Read(&file, at, end - at), slice(at, end - at)) << "backwards at " << at;
    }
    RestPiecewiseFile(&file);
    // Resting frees the window, bringing the count back to what the open alone held.
    EXPECT_EQ(platform::inspect::LiveAllocationCount(), held) << "resting holds nothing";
    EXPECT_EQ(Read(&file, 0, size), whole) << "more than a window at once";
    ClosePiecewiseFile(&file);
}

TEST_F(PiecewiseFileTest, WhatAWholeOpenRefusesFailsToOpenOrToReadToItsEnd) {
    Bytes broken = PackedAbc;
    broken[14] = 0x30;  // the match reaches before the output's start
    Bytes longer = PackedAbc;
    longer[0] = 0x0C;  // claims one byte more than it makes
    Bytes trailing = PackedAbc;
    trailing[4] = 0x13;  // two stray bytes after the last token
    trailing.insert(trailing.end(), {'?', '?'});
    Load(Directory("", {Packed("abc", PlainAbc, PackedAbc), Packed("broken", PlainAbc, broken),
                        Packed("short", PlainAbc + "!", longer), Packed("mismatch", PlainAbc + "!", PackedAbc),
                        Packed("trailing", PlainAbc, trailing),
                        Packed("big", std::string(50000, 'x'), Bytes{0x50, 0xC3, 0, 0, 0x0A, 0, 0, 0, 0x10, 'x'}),
                        FileText("stored", "stored bytes")}),
         2);
    // The whole open must refuse each entry. The piecewise open decodes lazily and may succeed,
    // but it must then fail to deliver the full declared size and the last byte. `stored` starts
    // true, so even a missing path must clear it.
    for (const char* path : {"broken", "short", "mismatch", "trailing", "big", "missing"}) {
        SCOPED_TRACE(path);
        CArchivedFile whole{};
        ASSERT_EQ(OpenArchivedFile(&whole, &archive_, path, 0), -1);
        CPiecewiseFile file{};
        bool stored = true;
        if (OpenPiecewiseFile(&file, &archive_, path, &stored) == 0) {
            const std::uint32_t size = file.entry->dataSize;
            EXPECT_LT(Read(&file, 0, size).size(), size);
            EXPECT_LT(Read(&file, size - 1, 1).size(), 1u);
            ClosePiecewiseFile(&file);
        }
        EXPECT_FALSE(stored);
    }
    CPiecewiseFile file{};
    bool stored = false;
    // A stored entry is refused with -1 and `stored` set, which sends the caller to the plain
    // data-file reads.
    EXPECT_EQ(OpenPiecewiseFile(&file, &archive_, "STORED", &stored), -1);
    EXPECT_TRUE(stored) << "read by the data-file operations";

    ASSERT_EQ(OpenPiecewiseFile(&file, &archive_, "ABC", &stored), 0);
    // The second allocation fails, so the read returns -1 before touching the null buffer and
    // leaves no window.
    platform::inspect::FailAllocationsAfter(1);
    EXPECT_EQ(ReadPiecewiseFile(&file, 0, nullptr, 4), -1) << "no memory to decode";
    EXPECT_EQ(file.window, nullptr);
    platform::inspect::FailAllocationsAfter(-1);
    const Bytes abc(PlainAbc.begin(), PlainAbc.end());
    // A failed read leaves the file usable, and it reads fully once allocations succeed.
    EXPECT_EQ(Read(&file, 0, 64), abc);
    ClosePiecewiseFile(&file);
}

}  // namespace
