/*
 * Sends each data-file request either into an archive entry or to a plain disk file, and gives the
 * kit one table of these calls. OpenDataFile asks FindArchiveForPath whether an archive covers the
 * path. When one does, the file opens through that archive and keeps the lookup's archive
 * reference. Otherwise the disk file opens. The resulting CDataFile goes into a fixed slot array,
 * and the slot index with DataFileHandleTag added becomes the handle, which every later call maps
 * back through FileOf before branching on inArchive. The whole-file and piecewise calls skip the
 * slots and serve archive entries directly.
 */
#include "archive/data_file_routing.h"

#include <cstring>

#include "archive/archive_table.h"

// One pointer per open data file. A null slot is free, and the slot index forms the low bits of
// the handle.
CDataFile* dataFileSlots[DataFileSlotCount];
// Count of non-null slots, kept in step by OpenDataFile and CloseDataFile; the open checks it
// before its slot search, so that search always finds a free slot.
std::int32_t dataFileCount;
std::int32_t archiveKeySet;
char archiveKeyString[ArchiveKeyStringLength + 1];

namespace {

// Strips the tag bits and returns that slot's file. An out-of-range slot and a free slot both give
// null, so callers return -1 for either. Example: 0xF0000003 gives slot 3, while 0xF0000200 gives
// slot 512 and so null.
CDataFile* FileOf(std::uint32_t handle) {
    const std::uint32_t slot = handle & ~DataFileHandleTag;
    return slot < DataFileSlotCount ? dataFileSlots[slot] : nullptr;
}

// Directory enumeration is not offered: find-first gives an all-ones handle, and find-next and
// find-close report -1.
std::uint32_t FindFirstNone(const char*, void*) { return 0xFFFFFFFFu; }

int FindNextNone(std::uint32_t, void*) { return -1; }

int FindCloseNone(std::uint32_t) { return -1; }

}  // namespace

// Returns a tagged slot handle, or 0 on failure; 0 never equals a handle because the tag bits are
// always set. The third argument is ignored.
std::uint32_t OpenDataFile(const char* path, int useCache, int, int async) {
    if (dataFileCount >= DataFileSlotCount) {
        KitLog("同時に開けるファイルの数が限界を超えました\n");
        return 0;
    }
    int slot = 0;
    while (dataFileSlots[slot] != nullptr) ++slot;
    auto* file = static_cast<CDataFile*>(KitAlloc(sizeof(CDataFile), "", 0));
    if (file == nullptr) {
        KitLog("ファイルの情報を格納するメモリの確保に失敗しました\n");
        return 0;
    }
    // Zeroed so that the fields the chosen route leaves unset read as 0 or null.
    std::memset(file, 0, sizeof *file);

    std::int32_t archiveIndex = -1;
    char rest[FullPathBufferSize];
    bool opened = false;
    // A nonzero result means no archive covers the path, so the plain file is opened; otherwise
    // rest is handed to the archived open together with the archive at archiveIndex.
    if (FindArchiveForPath(path, &archiveIndex, rest) != 0) {
        file->inArchive = 0;
        file->diskFile = OpenDiskFile(path, useCache, 1, async);
        opened = file->diskFile != nullptr;
    } else {
        file->inArchive = 1;
        file->archiveIndex = archiveIndex;
        opened = OpenArchivedFile(&file->archived, &archiveSlots[archiveIndex]->archive, rest, async) == 0;
        if (!opened) {
            // The archive alone decides: the plain file is not tried.
            KitLog("ＤＸＡファイルの中に指定のファイルは見つかりませんでした\n");
            // Since no file will hold the lookup's archive reference, it is given back here.
            ReleaseArchive(archiveIndex);
        }
    }
    if (!opened) {
        KitFree(file);
        return 0;
    }
    // The slot is filled only after a successful open, so a failure leaves both the table and the
    // count unchanged. Example: slot 5 gives handle 0xF0000005.
    dataFileSlots[slot] = file;
    ++dataFileCount;
    return static_cast<std::uint32_t>(slot) | DataFileHandleTag;
}

std::int64_t LoadWholeDataFile(const char* path, WholeFileAllocator allocate, void* context) {
    std::int32_t archiveIndex = -1;
    char rest[FullPathBufferSize];
    // A path outside every archive takes no archive reference, so it returns at once with nothing
    // to release.
    if (FindArchiveForPath(path, &archiveIndex, rest) != 0) return NotLoadedWhole;
    const std::int64_t size = LoadArchivedFileWhole(&archiveSlots[archiveIndex]->archive, rest, allocate, context);
    if (size == -1) KitLog("ＤＸＡファイルの中に指定のファイルは見つかりませんでした\n");
    // The archive reference is released whatever the load returned, because nothing stays open
    // afterwards.
    ReleaseArchive(archiveIndex);
    return size;
}

void* OpenDataFilePieces(const char* path, std::int64_t* size) {
    std::int32_t archiveIndex = -1;
    char rest[FullPathBufferSize];
    *size = NotLoadedWhole;
    if (FindArchiveForPath(path, &archiveIndex, rest) != 0) return nullptr;
    auto* file = static_cast<CPiecewiseFile*>(KitAlloc(sizeof(CPiecewiseFile), "", 0));
    bool stored = false;
    if (file == nullptr || OpenPiecewiseFile(file, &archiveSlots[archiveIndex]->archive, rest, &stored) != 0) {
        if (!stored) {
            KitLog("ＤＸＡファイルの中に指定のファイルは見つかりませんでした\n");
            *size = -1;
        }
        KitFree(file);
        ReleaseArchive(archiveIndex);
        return nullptr;
    }
    // The piecewise file keeps the lookup's archive reference until CloseDataFilePieces releases
    // it.
    file->archiveIndex = archiveIndex;
    *size = file->entry->dataSize;
    return file;
}

std::int64_t ReadDataFilePieces(void* file, std::uint64_t offset, void* destination, std::size_t count) {
    return ReadPiecewiseFile(static_cast<CPiecewiseFile*>(file), offset, destination, count);
}

void RestDataFilePieces(void* file) { RestPiecewiseFile(static_cast<CPiecewiseFile*>(file)); }

void CloseDataFilePieces(void* file) {
    auto* pieces = static_cast<CPiecewiseFile*>(file);
    // Gives back the archive reference, closes the piecewise file, then frees the memory that
    // OpenDataFilePieces allocated.
    ReleaseArchive(pieces->archiveIndex);
    ClosePiecewiseFile(pieces);
    KitFree(pieces);
}

// Returns -1 for an unknown handle, else 0 after closing through the file's route. Because the
// slot becomes null, a second close of the same handle returns -1.
int CloseDataFile(std::uint32_t handle) {
    CDataFile* file = FileOf(handle);
    if (file == nullptr) return -1;
    if (file->inArchive != 0) {
        ReleaseArchive(file->archiveIndex);
        CloseArchivedFile(&file->archived);
    } else {
        CloseDiskFile(file->diskFile);
    }
    KitFree(file);
    dataFileSlots[handle & ~DataFileHandleTag] = nullptr;
    --dataFileCount;
    return 0;
}

// Tell, seek, eof and read-done each resolve the handle and forward to the archived or disk
// variant, returning -1 for an unknown handle.
std::int64_t TellDataFile(std::uint32_t handle) {
    CDataFile* file = FileOf(handle);
    if (file == nullptr) return -1;
    return file->inArchive != 0 ? TellArchivedFile(&file->archived) : TellDiskFile(file->diskFile);
}

int SeekDataFile(std::uint32_t handle, std::int64_t offset, int origin) {
    CDataFile* file = FileOf(handle);
    if (file == nullptr) return -1;
    return file->inArchive != 0 ? SeekArchivedFile(&file->archived, offset, origin)
                                : SeekDiskFile(file->diskFile, offset, origin);
}

std::int64_t ReadDataFile(void* buffer, std::size_t itemSize, std::size_t itemCount, std::uint32_t handle) {
    CDataFile* file = FileOf(handle);
    if (file == nullptr) return -1;
    if (file->inArchive == 0)
        return static_cast<std::int64_t>(ReadDiskFile(buffer, itemSize, itemCount, file->diskFile));
    // A product that does not fit asks for more than any archived file holds anyway.
    std::size_t bytes = 0;
    // Example: with a 64-bit size_t, an itemSize of 4 and an itemCount of 2^62 give all ones here
    // instead of the wrapped product 0.
    if (__builtin_mul_overflow(itemSize, itemCount, &bytes)) bytes = static_cast<std::size_t>(-1);
    return ReadArchivedFile(&file->archived, buffer, bytes);
}

int IsDataFileEof(std::uint32_t handle) {
    CDataFile* file = FileOf(handle);
    if (file == nullptr) return -1;
    return file->inArchive != 0 ? IsArchivedFileEof(&file->archived) : IsDiskFileEof(file->diskFile);
}

int IsDataFileReadDone(std::uint32_t handle) {
    CDataFile* file = FileOf(handle);
    if (file == nullptr) return -1;
    return file->inArchive != 0 ? PollArchivedFileRead(&file->archived) : IsDiskFileIdle(file->diskFile);
}

int ChangeWorkingDirectory(const char* path) {
    // Returns 0 whatever SetCurrentDirectoryA reports.
    SetCurrentDirectoryA(path);
    return 0;
}

int GetWorkingDirectory(char* buffer256) {
    // Too long for the buffer: nothing is written then, so report an empty directory.
    if (GetCurrentDirectoryA(256, buffer256) >= 256) buffer256[0] = 0;
    return 0;
}

int SetArchiveKeyString(const char* text) {
    if (text == nullptr) {
        archiveKeySet = 0;
        return 0;
    }
    archiveKeySet = 1;
    const std::size_t length = std::strlen(text);
    // Example: a 20-character text keeps its first 12 characters, and the terminator is written at
    // index 12.
    const std::size_t kept = length > ArchiveKeyStringLength ? ArchiveKeyStringLength : length;
    std::memcpy(archiveKeyString, text, kept);
    archiveKeyString[kept] = 0;
    return 0;
}

// Zeroes the archive slots, data-file slots, counts, key string and last-archive fields without
// closing or freeing anything the slots pointed to.
int ResetArchiveState() {
    std::memset(archiveSlots, 0, sizeof archiveSlots);
    archiveCount = 0;
    std::memset(dataFileSlots, 0, sizeof dataFileSlots);
    dataFileCount = 0;
    archiveKeySet = 0;
    std::memset(archiveKeyString, 0, sizeof archiveKeyString);
    lastArchiveIndex = 0;
    std::memset(lastArchiveName, 0, sizeof lastArchiveName);
    lastArchivePrefixLength = 0;
    return 0;
}

int ShutdownArchives() {
    CloseUnusedArchives();
    return 0;
}

ArchiveLayer MakeArchiveLayer() {
    // Value-initialized, so any field not assigned below stays zero or null.
    ArchiveLayer layer{};
    layer.table.open = OpenDataFile;
    layer.table.close = CloseDataFile;
    layer.table.tell = TellDataFile;
    layer.table.seek = SeekDataFile;
    layer.table.read = ReadDataFile;
    layer.table.eof = IsDataFileEof;
    layer.table.readDone = IsDataFileReadDone;
    layer.table.setDirectory = ChangeWorkingDirectory;
    layer.table.getDirectory = GetWorkingDirectory;
    layer.table.findFirst = FindFirstNone;
    layer.table.findNext = FindNextNone;
    layer.table.findClose = FindCloseNone;
    layer.reset = ResetArchiveState;
    layer.setKeyString = SetArchiveKeyString;
    layer.shutdown = ShutdownArchives;
    layer.loadWhole = LoadWholeDataFile;
    layer.openPieces = OpenDataFilePieces;
    layer.readPieces = ReadDataFilePieces;
    layer.restPieces = RestDataFilePieces;
    layer.closePieces = CloseDataFilePieces;
    return layer;
}
