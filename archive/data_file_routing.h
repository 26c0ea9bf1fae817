// The data-file operations that the kit's file layer calls: each open goes either into an
// archive that stands in for a folder of its path, or to the plain file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/archived_file.h"
#include "archive/piecewise_file.h"
#include "platform/kit.h"

inline constexpr int DataFileSlotCount = 512;
inline constexpr std::uint32_t DataFileHandleTag = 0xF0000000u;
inline constexpr int ArchiveKeyStringLength = 12;

struct CDataFile {
    std::int32_t inArchive;
    DiskFile* diskFile;
    std::int32_t archiveIndex;  // holds one reference on that archive while open
    CArchivedFile archived;
};

extern CDataFile* dataFileSlots[DataFileSlotCount];
extern std::int32_t dataFileCount;
extern std::int32_t archiveKeySet;
extern char archiveKeyString[ArchiveKeyStringLength + 1];

std::uint32_t OpenDataFile(const char* path, int useCache, int reserved, int async);  // 0: failed
int CloseDataFile(std::uint32_t handle);
// The kit's whole-file load: a packed file of an archive decoded straight into the memory
// that allocate gives; NotLoadedWhole for a plain file or a stored entry.
std::int64_t LoadWholeDataFile(const char* path, WholeFileAllocator allocate, void* context);
// The kit's piecewise read of a packed file of an archive (ArchiveLayer::openPieces): the
// file, or null with *size -1 when it cannot be opened, NotLoadedWhole for a plain file or
// a stored entry, which the operations above read a piece at a time anyway.
void* OpenDataFilePieces(const char* path, std::int64_t* size);
std::int64_t ReadDataFilePieces(void* file, std::uint64_t offset, void* destination, std::size_t count);
void RestDataFilePieces(void* file);
void CloseDataFilePieces(void* file);
std::int64_t TellDataFile(std::uint32_t handle);
int SeekDataFile(std::uint32_t handle, std::int64_t offset, int origin);
// Archived files count bytes, plain files whole items; -1 for an invalid handle.
std::int64_t ReadDataFile(void* buffer, std::size_t itemSize, std::size_t itemCount, std::uint32_t handle);
int IsDataFileEof(std::uint32_t handle);
int IsDataFileReadDone(std::uint32_t handle);
int ChangeWorkingDirectory(const char* path);
int GetWorkingDirectory(char* buffer256);

int SetArchiveKeyString(const char* text);  // null: archives open without a key string
int ResetArchiveState();
int ShutdownArchives();

// The table and the three calls that the kit is given before it starts.
ArchiveLayer MakeArchiveLayer();
