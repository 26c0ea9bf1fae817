// A packed file inside an archive read a piece at a time: its stream is decoded as far as
// the reads reach, keeping only what a back-reference can still reach, so that a file of
// any size costs a few megabytes at most while it is read. Beside the open of a packed
// entry, which decodes it whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/archive_format.h"

// The farthest a back-reference reaches: a three-byte distance.
inline constexpr std::uint32_t LzWindowBytes = 1u << 24;

struct CPiecewiseFile {
    CArchive* archive;
    const CArchiveEntry* entry;
    std::int32_t archiveIndex;  // holds one reference on that archive while open
    std::uint8_t* window;       // the last windowSize bytes decoded, as a ring; null while resting
    std::uint32_t windowSize;   // the file's size, or LzWindowBytes when that is less
    std::uint8_t* input;        // stream bytes read ahead, unscrambled
    std::uint32_t inputStart;   // the first of them not yet decoded
    std::uint32_t inputEnd;
    std::uint32_t streamRead;  // bytes of the stream read from the archive file so far
    std::uint32_t streamEnd;   // the stream's encodedSize
    std::uint32_t produced;    // bytes of the file decoded so far
    std::uint8_t escape;
    std::int32_t damaged;  // 1 once the stream was found not to decode to the file
};

// 0, or -1 when the archive holds no such file, the file is stored (its reads need no
// decoding: the data-file operations read it), or its stream's sizes are not sound. Reads
// the stream's header alone; the memory for the decoding is taken at the first read.
// *stored tells the stored case apart.
int OpenPiecewiseFile(CPiecewiseFile* file, CArchive* archive, const char* path, bool* stored);
// Copies up to count bytes from offset on (any offset, in any order: reading back beyond
// what is kept decodes the stream again from its start). The bytes copied, fewer where the
// file ends, and fewer, then none, once the stream is found damaged; -1 when the memory for
// the decoding cannot be had.
std::int64_t ReadPiecewiseFile(CPiecewiseFile* file, std::uint64_t offset, void* destination, std::size_t count);
// Gives back the memory of the decoding; the next read decodes from the start again.
void RestPiecewiseFile(CPiecewiseFile* file);
int ClosePiecewiseFile(CPiecewiseFile* file);
