/*
 * Opens, reads and seeks a file inside an open archive. A stored entry is checked to lie inside
 * the archive file and is then read straight from it at dataAreaOffset plus dataOffset plus the
 * position. A packed entry is checked by PackedEntryFits, then read and decoded whole into
 * decoded. LoadArchivedFileWhole decodes a packed entry into the caller's memory and leaves no
 * record open. Reads and seeks keep position between 0 and dataSize.
 */
#include "archive/archived_file.h"

#include <cstring>

#include "archive/lz_decoder.h"
#include "archive/name_lookup.h"

namespace {

// The longest output one stream byte can account for: a 4-byte match of 8195 bytes.
constexpr std::uint64_t MaxLzExpansion = 2049;

bool DataLiesInFile(const CArchive* archive, const CArchiveEntry* entry, std::uint32_t storedBytes) {
    // Summed in 64 bits so that a large offset cannot wrap past the file-size check.
    const std::uint64_t start = std::uint64_t{archive->header.dataAreaOffset} + entry->dataOffset;
    return entry->dataSize < ArchiveOffsetLimit && start + storedBytes <= archive->fileSize;
}

// Reads and decodes a packed entry into destination, which holds dataSize bytes. The
// stream buffer is the file's while it is read, so that an open shows it as the record does.
bool DecodePackedEntry(CArchivedFile* file, std::uint8_t* destination) {
    const CArchive* archive = file->archive;
    const CArchiveEntry* entry = file->entry;
    const std::uint32_t packedSize = entry->packedSize;
    file->packed = static_cast<std::uint8_t*>(KitAlloc(packedSize, "", 0));
    bool ok = file->packed != nullptr;
    if (ok) {
        file->readOffset = archive->header.dataAreaOffset + entry->dataOffset;
        SeekDiskFile(archive->file, file->readOffset, 0);
        LzDecodeOutcome outcome{};
        // Accepted only when the whole stream is read, the decoder yields exactly dataSize bytes
        // and it reports a well-formed stream; the stream buffer is freed either way.
        ok = ReadArchiveBytes(file->packed, packedSize, archive->file, archive->key) == 0 &&
             DecodeLz(file->packed, packedSize, destination, entry->dataSize, &outcome) == entry->dataSize &&
             outcome.wellFormed;
    }
    KitFree(file->packed);
    file->packed = nullptr;
    return ok;
}

int LoadPackedData(CArchivedFile* file) {
    if (!PackedEntryFits(file->archive, file->entry)) return -1;
    const std::uint32_t dataSize = file->entry->dataSize;
    // An empty file still gets a buffer, so that a packed entry always has one.
    file->decoded = static_cast<std::uint8_t*>(KitAlloc(dataSize == 0 ? 1 : dataSize, "", 0));
    if (file->decoded == nullptr || !DecodePackedEntry(file, file->decoded)) {
        KitFree(file->decoded);
        file->decoded = nullptr;
        return -1;
    }
    return 0;
}

}  // namespace

bool IsPackedEntry(const CArchive* archive, const CArchiveEntry* entry) {
    return archive->header.version >= 2 && entry->packedSize != ArchiveStoredUnpacked;
}

bool PackedEntryFits(const CArchive* archive, const CArchiveEntry* entry) {
    const std::uint32_t packedSize = entry->packedSize;
    // packedSize is at least the LZ header size before that size is subtracted, and the product is
    // 64-bit, so neither can wrap. A 100-byte stream can claim at most (100 minus the header size)
    // times 2049 bytes.
    return packedSize >= sizeof(CLzHeader) && DataLiesInFile(archive, entry, packedSize) &&
           entry->dataSize <= MaxDataFileBytes && entry->dataSize <= (packedSize - sizeof(CLzHeader)) * MaxLzExpansion;
}

int OpenArchivedFile(CArchivedFile* file, CArchive* archive, const char* path, int async) {
    const CArchiveEntry* entry = FindArchiveFile(archive, path);
    if (entry == nullptr) return -1;
    const bool packed = IsPackedEntry(archive, entry);
    if (!packed && !DataLiesInFile(archive, entry, entry->dataSize)) return -1;
    // Built in a local record, so *file is written only on success.
    CArchivedFile filled{};
    filled.archive = archive;
    filled.entry = entry;
    filled.async = async;
    if (packed && LoadPackedData(&filled) != 0) return -1;
    *file = filled;
    return 0;
}

std::int64_t LoadArchivedFileWhole(CArchive* archive, const char* path, WholeFileAllocator allocate, void* context) {
    const CArchiveEntry* entry = FindArchiveFile(archive, path);
    if (entry == nullptr) return -1;
    if (!IsPackedEntry(archive, entry)) return NotLoadedWhole;
    if (!PackedEntryFits(archive, entry)) return -1;
    CArchivedFile file{};
    file.archive = archive;
    file.entry = entry;
    // The allocator is called only after PackedEntryFits has passed; after a failed decode, the
    // memory it gave stays with the caller.
    auto* destination = static_cast<std::uint8_t*>(allocate(context, entry->dataSize));
    if (destination == nullptr || !DecodePackedEntry(&file, destination)) return -1;
    return entry->dataSize;
}

int CloseArchivedFile(CArchivedFile* file) {
    KitFree(file->decoded);
    KitFree(file->packed);
    std::memset(file, 0, sizeof *file);
    return 0;
}

std::int64_t ReadArchivedFile(CArchivedFile* file, void* destination, std::size_t count) {
    // Once atEnd is set, every read returns 0 until a seek clears it.
    if (file->atEnd != 0) return 0;
    const std::uint32_t size = file->entry->dataSize;
    const auto position = static_cast<std::uint32_t>(file->position);
    if (position >= size) {
        file->atEnd = 1;
        return 0;
    }
    // The request is cut to what remains: with size 10, position 8 and count 5, 2 bytes are read.
    const std::uint32_t bytes = count < size - position ? static_cast<std::uint32_t>(count) : size - position;
    if (file->decoded != nullptr) {
        std::memcpy(destination, file->decoded + position, bytes);
    } else {
        CArchive* archive = file->archive;
        file->readOffset = archive->header.dataAreaOffset + file->entry->dataOffset + position;
        // Seeks only when the file has moved, so sequential reads need no seek. A failed read
        // returns 0 and leaves position where it was.
        if (TellDiskFile(archive->file) != file->readOffset) SeekDiskFile(archive->file, file->readOffset, 0);
        // The archive file was checked at the open; a failure here means it shrank since.
        if (ReadArchiveBytes(destination, bytes, archive->file, archive->key) != 0) return 0;
    }
    file->atEnd = 0;
    file->position = static_cast<std::int32_t>(position + bytes);
    return bytes;
}

int SeekArchivedFile(CArchivedFile* file, std::int64_t offset, int origin) {
    // Offsets beyond plus or minus size+1 are clamped before the add. With size 100, position 50
    // and offset 1000 from the current position, the offset becomes 101, the target 151 and the
    // result 100. Any origin other than 1 or 2 counts from the start.
    const std::int64_t size = file->entry->dataSize;
    // Clamping the offset first keeps the sum far from overflow; the result is clamped anyway.
    if (offset > size)
        offset = size + 1;
    else if (offset < -size - 1)
        offset = -size - 1;
    std::int64_t target = offset;
    if (origin == 1)
        target += file->position;
    else if (origin == 2)
        target += size;
    if (target > size) target = size;
    if (target < 0) target = 0;
    file->position = static_cast<std::int32_t>(target);
    file->atEnd = 0;
    return 0;
}

std::int64_t TellArchivedFile(const CArchivedFile* file) { return file->position; }

// -1 at the end, 0 otherwise.
int IsArchivedFileEof(const CArchivedFile* file) { return file->atEnd != 0 ? -1 : 0; }

// Always 1, because ReadArchivedFile has finished its read before it returns.
int PollArchivedFileRead(const CArchivedFile*) { return 1; }
