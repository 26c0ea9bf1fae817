#include "archive/piecewise_file.h"

#include <cstring>

#include "archive/archived_file.h"
#include "archive/lz_decoder.h"
#include "archive/name_lookup.h"

namespace {

// Stream bytes read from the archive file at once: few trips to its reader, little memory.
constexpr std::uint32_t InputBytes = 256u << 10;
// The longest token: escape, code, length byte and three distance bytes.
constexpr std::uint32_t LongestToken = 6;

std::uint32_t Min(std::uint64_t a, std::uint64_t b) { return static_cast<std::uint32_t>(a < b ? a : b); }

// Back to the stream's first token, nothing decoded; the memory stays.
void StartOver(CPiecewiseFile* file) {
    file->inputStart = 0;
    file->inputEnd = 0;
    file->streamRead = sizeof(CLzHeader);
    file->produced = 0;
}

// Reads on until at least LongestToken stream bytes are at hand or the stream is all read;
// false when the archive file cannot give them.
bool FillInput(CPiecewiseFile* file) {
    const std::uint32_t kept = file->inputEnd - file->inputStart;
    if (kept >= LongestToken || file->streamRead == file->streamEnd) return true;
    std::memmove(file->input, file->input + file->inputStart, kept);
    const std::uint32_t count = Min(InputBytes - kept, file->streamEnd - file->streamRead);
    CArchive* archive = file->archive;
    // Other files of the archive move its position between these reads.
    const std::uint32_t offset = archive->header.dataAreaOffset + file->entry->dataOffset + file->streamRead;
    if (TellDiskFile(archive->file) != offset) SeekDiskFile(archive->file, offset, 0);
    if (ReadArchiveBytes(file->input + kept, count, archive->file, archive->key) != 0) return false;
    file->inputStart = 0;
    file->inputEnd = kept + count;
    file->streamRead += count;
    return true;
}

void WriteLiterals(CPiecewiseFile* file, const std::uint8_t* bytes, std::uint32_t count) {
    while (count > 0) {
        const std::uint32_t at = file->produced % file->windowSize;
        const std::uint32_t n = Min(count, file->windowSize - at);
        std::memcpy(file->window + at, bytes, n);
        bytes += n;
        count -= n;
        file->produced += n;
    }
}

// Copies a match within the ring, each piece from a whole number of distances back so that
// no copy overlaps its own source: the bytes equal those of a byte-by-byte copy.
void CopyMatch(CPiecewiseFile* file, std::uint32_t distance, std::uint32_t length) {
    const std::uint32_t size = file->windowSize;
    std::uint32_t block = distance;
    while (length > 0) {
        const std::uint32_t to = file->produced % size;
        const std::uint32_t from = (file->produced - block) % size;
        const std::uint32_t n = Min(Min(length, block), Min(size - to, size - from));
        std::memmove(file->window + to, file->window + from, n);
        file->produced += n;
        length -= n;
        if (n == block && block <= size / 2) block *= 2;
    }
}

// Decodes whole tokens until at least target bytes of the file are decoded; false, marking
// the file damaged, where the stream does not decode to the file, or where it cannot be read.
bool DecodeUntil(CPiecewiseFile* file, std::uint32_t target) {
    const std::uint32_t size = file->entry->dataSize;
    while (file->produced < target) {
        if (!FillInput(file)) return false;
        const std::uint8_t* in = file->input + file->inputStart;
        const std::uint8_t* const inEnd = file->input + file->inputEnd;
        if (in == inEnd) {
            file->damaged = 1;  // the stream ends before the file
            return false;
        }
        if (*in != file->escape) {
            const void* escape = std::memchr(in, file->escape, static_cast<std::size_t>(inEnd - in));
            const std::uint8_t* const runEnd = escape != nullptr ? static_cast<const std::uint8_t*>(escape) : inEnd;
            const std::uint32_t run = Min(static_cast<std::uint32_t>(runEnd - in), target - file->produced);
            WriteLiterals(file, in, run);
            file->inputStart += run;
            continue;
        }
        std::uint32_t length = 0;
        std::uint32_t distance = 0;
        if (!ReadLzToken(in, inEnd, file->escape, length, distance)) {
            file->damaged = 1;
            return false;
        }
        file->inputStart = static_cast<std::uint32_t>(in - file->input);
        if (length == 0) {
            WriteLiterals(file, &file->escape, 1);
        } else if (distance > file->produced || length > size - file->produced) {
            file->damaged = 1;
            return false;
        } else {
            CopyMatch(file, distance, length);
        }
    }
    // The whole file decoded: its stream must end with it, as a whole decode demands.
    if (file->produced == size && (file->inputStart != file->inputEnd || file->streamRead != file->streamEnd)) {
        file->damaged = 1;
        return false;
    }
    return true;
}

}  // namespace

int OpenPiecewiseFile(CPiecewiseFile* file, CArchive* archive, const char* path, bool* stored) {
    *stored = false;
    const CArchiveEntry* entry = FindArchiveFile(archive, path);
    if (entry == nullptr) return -1;
    if (!IsPackedEntry(archive, entry)) {
        *stored = true;
        return -1;
    }
    if (!PackedEntryFits(archive, entry)) return -1;
    // The header is checked now, as a whole decode would find it: sizes that disagree with
    // the entry fail the open, not a read long after.
    CLzHeader header{};
    SeekDiskFile(archive->file, archive->header.dataAreaOffset + entry->dataOffset, 0);
    if (ReadArchiveBytes(&header, sizeof header, archive->file, archive->key) != 0 ||
        header.decodedSize != entry->dataSize || header.encodedSize < sizeof header ||
        header.encodedSize > entry->packedSize)
        return -1;
    CPiecewiseFile filled{};
    filled.archive = archive;
    filled.entry = entry;
    filled.archiveIndex = -1;
    filled.windowSize = entry->dataSize < LzWindowBytes ? (entry->dataSize == 0 ? 1 : entry->dataSize) : LzWindowBytes;
    filled.streamEnd = header.encodedSize;
    filled.escape = header.escape;
    StartOver(&filled);
    *file = filled;
    return 0;
}

std::int64_t ReadPiecewiseFile(CPiecewiseFile* file, std::uint64_t offset, void* destination, std::size_t count) {
    const std::uint32_t size = file->entry->dataSize;
    // A damaged stream fails the file, as it fails a whole decode: what came before the
    // damage is not read again either.
    if (offset >= size || count == 0 || file->damaged != 0) return 0;
    if (file->window == nullptr) {
        file->window = static_cast<std::uint8_t*>(KitAlloc(file->windowSize, "", 0));
        file->input = static_cast<std::uint8_t*>(KitAlloc(InputBytes, "", 0));
        if (file->window == nullptr || file->input == nullptr) {
            RestPiecewiseFile(file);
            return -1;
        }
        StartOver(file);
    }
    const auto start = static_cast<std::uint32_t>(offset);
    const std::uint32_t wanted = Min(count, size - start);
    auto* out = static_cast<std::uint8_t*>(destination);
    std::uint32_t done = 0;
    while (done < wanted) {
        const std::uint32_t at = start + done;
        const std::uint32_t oldest = file->produced > file->windowSize ? file->produced - file->windowSize : 0;
        if (at < oldest) StartOver(file);
        if (at < file->produced) {
            const std::uint32_t slot = at % file->windowSize;
            const std::uint32_t n = Min(Min(wanted - done, file->produced - at), file->windowSize - slot);
            std::memcpy(out + done, file->window + slot, n);
            done += n;
            continue;
        }
        // Half a window ahead at most: a token ending past the target leaves the bytes
        // from `at` on in the ring.
        const std::uint32_t step = file->windowSize / 2 > 0 ? file->windowSize / 2 : 1;
        if (!DecodeUntil(file, Min(std::uint64_t{at} + step, size))) break;
    }
    return done;
}

void RestPiecewiseFile(CPiecewiseFile* file) {
    KitFree(file->window);
    KitFree(file->input);
    file->window = nullptr;
    file->input = nullptr;
    StartOver(file);
}

int ClosePiecewiseFile(CPiecewiseFile* file) {
    RestPiecewiseFile(file);
    std::memset(file, 0, sizeof *file);
    return 0;
}
