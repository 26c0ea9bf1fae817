// An archive of any contents, opened through the data-file routing table the way the game
// does: every file that its directory lists (as far as it can be walked) is opened, read
// in pieces, sought and closed, and a packed one is read once more a piece at a time, as
// the sound loader reads it, which must give the same bytes as the open that decodes it
// whole, or come short where that open refuses the file. Nothing may be read or written
// outside a buffer. The input is the archive's plain bytes; they are scrambled under the
// game's key before writing.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/archive_table.h"
#include "archive/data_file_routing.h"
#include "scratch_folder.h"

namespace {

constexpr const char* KeyString = "Qzeb";
constexpr std::size_t MaxPaths = 64;

// The directory's entries as paths, read defensively from the loaded block.
void CollectPaths(const CArchive& archive, std::uint64_t directoryOffset, const std::string& prefix, int depth,
                  std::vector<std::string>& paths) {
    const CArchiveHeader& header = archive.header;
    const std::uint64_t blockSize = header.directoryBlockSize;
    const std::uint64_t recordAt = header.directoryTableOffset + directoryOffset;
    if (depth > 6 || recordAt + sizeof(CArchiveDirectory) > blockSize) return;
    CArchiveDirectory directory;
    std::memcpy(&directory, archive.directoryBlock + recordAt, sizeof directory);
    const std::uint64_t entrySize = ArchiveEntrySize(archive);
    for (std::uint64_t i = 0; i < directory.entryCount && i < 32 && paths.size() < MaxPaths; ++i) {
        const std::uint64_t entryAt =
            header.fileTableOffset + std::uint64_t{directory.firstEntryOffset} + i * entrySize;
        if (entryAt + entrySize > blockSize) return;
        CArchiveEntry entry{};
        std::memcpy(&entry, archive.directoryBlock + entryAt, entrySize);
        const std::uint64_t nameAt = entry.nameOffset;
        if (nameAt + sizeof(CArchiveName) > blockSize) continue;
        std::string name;
        for (std::uint64_t at = nameAt + sizeof(CArchiveName);
             at < blockSize && archive.directoryBlock[at] != 0 && name.size() < 300; ++at)
            name += static_cast<char>(archive.directoryBlock[at]);
        if ((entry.attributes & ArchiveDirectoryAttribute) != 0)
            CollectPaths(archive, entry.dataOffset, prefix + name + "\\", depth + 1, paths);
        else
            paths.push_back(prefix + name);
    }
}

void ReadAround(std::uint32_t handle) {
    std::uint8_t buffer[4096];
    std::size_t piece = 1;
    std::int64_t total = 0;
    for (int reads = 0; reads < 200; ++reads) {
        const std::int64_t n = ReadDataFile(buffer, 1, piece, handle);
        if (n <= 0) break;
        total += n;
        piece = piece * 3 % sizeof buffer + 1;
    }
    IsDataFileEof(handle);
    SeekDataFile(handle, -5, 2);
    ReadDataFile(buffer, 3, 4, handle);
    SeekDataFile(handle, total / 2, 0);
    ReadDataFile(buffer, sizeof buffer, 1, handle);
    SeekDataFile(handle, -7, 1);
    TellDataFile(handle);
    ReadDataFile(buffer, 1, sizeof buffer, handle);
    IsDataFileReadDone(handle);
}

// The whole file through an open handle, which is then back at its start.
std::vector<std::uint8_t> ReadToEnd(std::uint32_t handle) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[4096];
    for (std::int64_t n; (n = ReadDataFile(buffer, 1, sizeof buffer, handle)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    SeekDataFile(handle, 0, 0);
    return bytes;
}

// Larger files cost the fuzzer more time than they find.
constexpr std::int64_t MaxComparedBytes = 1 << 22;

void CompareReadInPieces(const std::string& path, const std::vector<std::uint8_t>* whole) {
    std::int64_t size = 0;
    void* pieces = OpenDataFilePieces(path.c_str(), &size);
    if (pieces == nullptr) return;
    if (size > MaxComparedBytes) {
        CloseDataFilePieces(pieces);
        return;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::uint64_t at = 0;
    std::size_t piece = 1;
    bool cameShort = false;
    while (at < bytes.size()) {
        const std::size_t count = std::min<std::size_t>(piece, bytes.size() - at);
        const std::int64_t n = ReadDataFilePieces(pieces, at, bytes.data() + at, count);
        if (n < 0) std::abort();  // the fuzzer's files are far too small to lack memory
        if (static_cast<std::size_t>(n) < count) {
            cameShort = true;
            break;
        }
        at += count;
        piece = piece * 7 % 65536 + 1;
        // A rest in the middle: the next read decodes from the start again.
        if (at > bytes.size() / 2 && at - count <= bytes.size() / 2) RestDataFilePieces(pieces);
    }
    if (!cameShort && !bytes.empty()) {
        // Back to the start once the end was read.
        std::uint8_t first = 0;
        if (ReadDataFilePieces(pieces, 0, &first, 1) != 1 || first != bytes[0]) std::abort();
    }
    CloseDataFilePieces(pieces);
    if (whole == nullptr ? !cameShort : (cameShort || bytes != *whole)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnterScratchFolder("murukuno_fuzz_routing_");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<std::uint8_t> image(data, data + size);
    std::uint8_t key[ArchiveKeyLength];
    ExpandArchiveKey(KeyString, key);
    UnscrambleArchiveBytes(image.data(), static_cast<std::uint32_t>(image.size()), 0, key);
    std::ofstream("D.DXA", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));

    ResetArchiveState();
    SetArchiveKeyString(KeyString);
    std::vector<std::string> paths{"A", "X\\Y", "\\A", "A\\", ".", "..\\A", "\\"};
    CArchive archive;
    ClearArchive(&archive);
    if (LoadArchive(&archive, "D.DXA", KeyString) == 0) {
        CollectPaths(archive, 0, "", 0, paths);
        UnloadArchive(&archive);
    }
    std::vector<std::uint32_t> open;
    for (const std::string& path : paths) {
        const std::string full = "d\\" + path;
        const std::uint32_t handle = OpenDataFile(full.c_str(), 0, 1, 0);
        std::vector<std::uint8_t> whole;
        if (handle != 0) whole = ReadToEnd(handle);
        CompareReadInPieces(full, handle != 0 ? &whole : nullptr);
        if (handle == 0) continue;
        ReadAround(handle);
        open.push_back(handle);
        if (open.size() == 2) {
            // Two files of one archive, read turn about.
            ReadAround(open[0]);
            CloseDataFile(open[0]);
            open.erase(open.begin());
        }
    }
    for (std::uint32_t handle : open) CloseDataFile(handle);
    ShutdownArchives();
    return 0;
}
