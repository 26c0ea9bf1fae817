// The archive file format and the record of an open archive.
//
// Every record below is read straight out of the unscrambled header or directory block,
// where nothing is aligned, so each is packed to byte alignment. Numbers are little-endian,
// as is the machine.
#pragma once

#include <bit>
#include <cstdint>

#include "archive/archive_key.h"
#include "platform/kit.h"

static_assert(std::endian::native == std::endian::little, "archive records are read in place");

inline constexpr std::uint32_t ArchiveNoParent = 0xFFFFFFFFu;
inline constexpr std::uint32_t ArchiveStoredUnpacked = 0xFFFFFFFFu;
inline constexpr std::uint32_t ArchiveDirectoryAttribute = 0x10;
inline constexpr std::uint16_t ArchiveHighestVersion = 3;
// Offsets and sizes in an archive stay below 2^31.
inline constexpr std::uint32_t ArchiveOffsetLimit = 0x80000000u;

struct [[gnu::packed]] CArchiveHeader {
    std::uint8_t signature[2];  // "DX"
    std::uint16_t version;
    std::uint32_t directoryBlockSize;
    std::uint32_t dataAreaOffset;
    std::uint32_t directoryBlockOffset;
    std::uint32_t fileTableOffset;
    std::uint32_t directoryTableOffset;
};
static_assert(sizeof(CArchiveHeader) == 24);

// Followed by upperName (keyWords words) and the stored name, zero-terminated.
struct [[gnu::packed]] CArchiveName {
    std::uint16_t keyWords;
    std::uint16_t keySum;
};
static_assert(sizeof(CArchiveName) == 4);

struct [[gnu::packed]] CArchiveEntry {
    std::uint32_t nameOffset;
    std::uint32_t attributes;
    std::uint32_t creationTime[2];
    std::uint32_t lastAccessTime[2];
    std::uint32_t lastWriteTime[2];
    std::uint32_t dataOffset;
    std::uint32_t dataSize;
    std::uint32_t packedSize;  // versions 2 and 3 only
};
static_assert(sizeof(CArchiveEntry) == 44);

inline constexpr std::uint32_t ArchiveEntrySizeV0 = 40;
inline constexpr std::uint32_t ArchiveEntrySizeV2 = 44;

struct [[gnu::packed]] CArchiveDirectory {
    std::uint32_t unused;
    std::uint32_t parentOffset;
    std::uint32_t entryCount;
    std::uint32_t firstEntryOffset;
};
static_assert(sizeof(CArchiveDirectory) == 16);

// One open archive. All zero is the empty record. The pointers point into the directory
// block only, so a loaded record may be copied by value.
struct CArchive {
    CArchiveHeader header;
    DiskFile* file;
    std::uint8_t* directoryBlock;
    std::uint8_t* fileTable;
    CArchiveDirectory* rootDirectory;
    std::uint8_t* nameTable;
    CArchiveDirectory* currentDirectory;
    std::uint8_t key[ArchiveKeyLength];
    std::uint32_t fileSize;  // bytes of the archive file; data past it are never read
};

inline std::uint32_t ArchiveEntrySize(const CArchive& archive) {
    return archive.header.version >= 2 ? ArchiveEntrySizeV2 : ArchiveEntrySizeV0;
}

// Reads count bytes at the archive file's current position, waits for them and
// unscrambles them for that position. 0, or -1 (buffer untouched) when fewer than count
// bytes were left in the file.
int ReadArchiveBytes(void* buffer, std::uint32_t count, DiskFile* file, const std::uint8_t* key);

int ClearArchive(CArchive* archive);
// 0 when the archive is open and its directory block loaded; -1 otherwise.
int LoadArchive(CArchive* archive, const char* path, const char* keyString);
int UnloadArchive(CArchive* archive);
int CloseAndClearArchive(CArchive* archive);
int PollArchiveLoad(CArchive* archive);
