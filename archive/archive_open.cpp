/*
 * Opens an archive file, checks its header and loads its whole directory block through
 * ReadArchiveBytes, which unscrambles each span by its offset in the file. LoadArchive expands the
 * key, tries the default key when the signature does not show, checks version and bounds before
 * allocating anything, and then points the record's tables into the block. Every failure after the
 * file is open goes through FailLoad.
 */
#include <cstring>

#include "archive/archive_format.h"

namespace {

bool ShowsSignature(const CArchiveHeader& header) { return header.signature[0] == 'D' && header.signature[1] == 'X'; }

// Everything a lookup starts from must lie inside the block and the block inside the
// file, or a damaged archive would send later reads outside what was loaded.
bool DirectoryBlockFits(const CArchiveHeader& header, std::uint32_t fileSize) {
    // Summed in 64 bits so that an offset and a size, each below 2^31, cannot wrap; for example
    // 0x7FFFFFF0 plus 0x20 is 0x80000010, which is then compared with the file size as it is.
    const std::uint64_t blockEnd = std::uint64_t{header.directoryBlockOffset} + header.directoryBlockSize;
    return header.directoryBlockOffset < ArchiveOffsetLimit && header.directoryBlockSize < ArchiveOffsetLimit &&
           blockEnd <= fileSize && header.fileTableOffset <= header.directoryBlockSize &&
           std::uint64_t{header.directoryTableOffset} + sizeof(CArchiveDirectory) <= header.directoryBlockSize;
}

// Undoes a partial load and sets file back to null, which LoadArchive's first check needs before
// the record can be loaded again.
int FailLoad(CArchive* archive) {
    CloseDiskFile(archive->file);
    archive->file = nullptr;
    if (archive->directoryBlock != nullptr) {
        KitFree(archive->directoryBlock);
        archive->directoryBlock = nullptr;
    }
    return -1;
}

}  // namespace

int ReadArchiveBytes(void* buffer, std::uint32_t count, DiskFile* file, const std::uint8_t* key) {
    if (count == 0) return 0;
    // Taken before the read, because each byte is unscrambled by its own offset in the archive
    // file.
    const std::int64_t position = TellDiskFile(file);
    // One item of count bytes, so anything short of the whole count comes back as 0 items; the
    // loop after it yields until the disk file is idle.
    const std::size_t items = ReadDiskFile(buffer, count, 1, file);
    while (IsDiskFileIdle(file) == 0) Sleep(0);
    // A short file leaves the buffer as it was rather than unscrambling stale bytes.
    if (items != 1 || position < 0) return -1;
    UnscrambleArchiveBytes(buffer, count, static_cast<std::uint32_t>(position), key);
    return 0;
}

int ClearArchive(CArchive* archive) {
    std::memset(archive, 0, sizeof *archive);
    return 0;
}

int LoadArchive(CArchive* archive, const char* path, const char* keyString) {
    if (archive->file != nullptr) return -1;
    archive->file = OpenDiskFile(path, 0, 1, 1);
    if (archive->file == nullptr) return -1;

    // Seeking to the end gives the size, and the position then goes back to the start, where the
    // header is read.
    SeekDiskFile(archive->file, 0, 2);
    const std::int64_t size = TellDiskFile(archive->file);
    SeekDiskFile(archive->file, 0, 0);
    archive->fileSize = size < 0 ? 0 : size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size);

    ExpandArchiveKey(keyString, archive->key);
    if (ReadArchiveBytes(&archive->header, sizeof archive->header, archive->file, archive->key) != 0)
        return FailLoad(archive);
    if (!ShowsSignature(archive->header)) {
        // The first read moved the position past the header, and the header is unscrambled for
        // offset 0, so it is read again from the start with the default key.
        std::memcpy(archive->key, DefaultArchiveKey.data(), ArchiveKeyLength);
        SeekDiskFile(archive->file, 0, 0);
        if (ReadArchiveBytes(&archive->header, sizeof archive->header, archive->file, archive->key) != 0 ||
            !ShowsSignature(archive->header))
            return FailLoad(archive);
    }
    if (archive->header.version > ArchiveHighestVersion || !DirectoryBlockFits(archive->header, archive->fileSize))
        return FailLoad(archive);

    archive->directoryBlock = static_cast<std::uint8_t*>(KitAlloc(archive->header.directoryBlockSize, "", 0));
    if (archive->directoryBlock == nullptr) return FailLoad(archive);
    SeekDiskFile(archive->file, archive->header.directoryBlockOffset, 0);
    if (ReadArchiveBytes(archive->directoryBlock, archive->header.directoryBlockSize, archive->file, archive->key) != 0)
        return FailLoad(archive);

    // The name table starts at the block's first byte; the file table and the root directory sit
    // at header offsets that DirectoryBlockFits has placed inside the block.
    archive->nameTable = archive->directoryBlock;
    archive->fileTable = archive->directoryBlock + archive->header.fileTableOffset;
    archive->rootDirectory =
        reinterpret_cast<CArchiveDirectory*>(archive->directoryBlock + archive->header.directoryTableOffset);
    archive->currentDirectory = archive->rootDirectory;
    return 0;
}

int UnloadArchive(CArchive* archive) {
    if (archive->file == nullptr) return 0;
    CloseDiskFile(archive->file);
    KitFree(archive->directoryBlock);
    std::memset(archive, 0, sizeof *archive);
    return 0;
}

int CloseAndClearArchive(CArchive* archive) {
    UnloadArchive(archive);
    std::memset(archive, 0, sizeof *archive);
    return 0;
}

// Always 1, because LoadArchive has finished every read before it returns.
int PollArchiveLoad(CArchive*) { return 1; }
