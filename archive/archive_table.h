// Which archive stands in for a folder of a path: full paths, the probe with its one-entry
// cache, and the table of open archives with their reference counts.
#pragma once

#include <cstdint>

#include "archive/archive_format.h"

inline constexpr int ArchiveSlotCount = 512;
inline constexpr int FullPathBufferSize = 256;

struct CArchiveSlot {
    std::int32_t refCount;  // open data files reading from it; 0 keeps it open all the same
    CArchive archive;
    char fileName[FullPathBufferSize];  // the archive file's name as the probe built it
};

extern CArchiveSlot* archiveSlots[ArchiveSlotCount];
extern std::int32_t archiveCount;

extern char lastArchiveName[FullPathBufferSize];
extern std::int32_t lastArchivePrefixLength;  // 0: nothing cached
extern std::int32_t lastArchiveIndex;

// The absolute, upper-case full path of path, resolved against currentDirectory (a
// Windows-style directory such as "C:\Game"). 0, or -1 when the result or one of its
// components would not fit the 256-byte buffers (destination then holds "").
int MakeFullPathFrom(const char* currentDirectory, const char* path, char* destination);
// The same against the process's current directory.
int MakeFullPath(const char* path, char* destination);

// 0 when an archive stands in for a folder of the path: its index, with one reference
// taken, and the rest of the path inside it (256-byte buffer). -1 when none does.
int FindArchiveForPath(const char* path, std::int32_t* archiveIndex, char* rest);

// The archive's index with one reference taken, or -1 when it cannot be opened or the
// table is full of held archives. hint: an index to try first, or -1.
std::int32_t OpenArchive(const char* fileName, std::int32_t hint);
int ReleaseArchive(std::int32_t archiveIndex);
void CloseUnusedArchives();
