// A file inside an open archive: stored entries are read from the archive file on demand,
// packed entries are decoded whole when opened.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/archive_format.h"
#include "platform/kit.h"

struct CArchivedFile {
    CArchive* archive;
    const CArchiveEntry* entry;
    std::uint8_t* decoded;  // packed entry: the whole file
    std::uint8_t* packed;   // packed entry: the stream, only while the open reads it
    std::int32_t atEnd;
    std::int32_t position;
    std::int32_t async;
    std::int32_t asyncState;
    std::uint32_t readOffset;
    void* readDest;
    std::int32_t readLength;
};

// 0, or -1 when the archive holds no such file, its data do not lie inside the archive
// file, a packed stream is damaged, or memory for it cannot be had.
int OpenArchivedFile(CArchivedFile* file, CArchive* archive, const char* path, int async);
// A packed file decoded straight into memory from allocate (asked for its whole size, and
// only once its sizes are found sound), with no record left open: the size, -1 as for a
// failed open, or NotLoadedWhole for a stored file, which is read through a record.
std::int64_t LoadArchivedFileWhole(CArchive* archive, const char* path, WholeFileAllocator allocate, void* context);
int CloseArchivedFile(CArchivedFile* file);
// Whether an entry holds an LZ stream rather than the file's bytes as they are.
bool IsPackedEntry(const CArchive* archive, const CArchiveEntry* entry);
// Whether a packed entry's sizes can be believed: its stream lies in the archive file, it
// could expand to the declared size, and that size is one the kit loads at all. Checked
// before anything is allocated for it.
bool PackedEntryFits(const CArchive* archive, const CArchiveEntry* entry);
// The number of bytes read; 0 at the end.
std::int64_t ReadArchivedFile(CArchivedFile* file, void* destination, std::size_t count);
int SeekArchivedFile(CArchivedFile* file, std::int64_t offset, int origin);
std::int64_t TellArchivedFile(const CArchivedFile* file);
int IsArchivedFileEof(const CArchivedFile* file);
int PollArchivedFileRead(const CArchivedFile* file);
