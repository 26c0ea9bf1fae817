/*
 * Resolves backslash-separated paths inside an open archive to directory and file entries.
 * MakeNameKey turns each path component into a key of upper-cased ASCII, zero-padded to whole
 * words, with its word count and byte sum. That key is compared with the stored names of the
 * current directory's entries. WalkArchivePath moves archive->currentDirectory one component at a
 * time; FindArchiveFile uses it to reach a file's directory, searches there for a non-directory
 * entry, then restores the directory it started from. Each record is checked against the block
 * size before it is read, so a bad offset gives a failed lookup.
 */
#include "archive/name_lookup.h"

#include <cstring>

namespace {

std::uint32_t BlockSize(const CArchive* archive) { return archive->header.directoryBlockSize; }

// The record at that offset from the directory table's start, or null when it would not
// lie wholly inside the block.
CArchiveDirectory* DirectoryAt(const CArchive* archive, std::uint64_t offset) {
    // Example: with the table at 0x100 and an offset of 0x40, the record starts at 0x140 and must
    // end within the block. The sum is 64-bit, so a huge offset cannot wrap past the check.
    const std::uint64_t start = archive->header.directoryTableOffset + offset;
    if (start + sizeof(CArchiveDirectory) > BlockSize(archive)) return nullptr;
    return reinterpret_cast<CArchiveDirectory*>(archive->directoryBlock + start);
}

// Entry i of a directory, or null when it would leave the block.
const CArchiveEntry* EntryAt(const CArchive* archive, const CArchiveDirectory* directory, std::uint32_t i) {
    const std::uint32_t entrySize = ArchiveEntrySize(*archive);
    const std::uint64_t start =
        std::uint64_t{archive->header.fileTableOffset} + directory->firstEntryOffset + std::uint64_t{i} * entrySize;
    if (start + entrySize > BlockSize(archive)) return nullptr;
    return reinterpret_cast<const CArchiveEntry*>(archive->directoryBlock + start);
}

bool NameMatches(const CArchive* archive, const CArchiveEntry* entry, const CNameKey* key) {
    // An empty key, from a component too long for a key, matches nothing.
    if (key->keyWords == 0) return false;
    const std::uint64_t start = entry->nameOffset;
    if (start + sizeof(CArchiveName) > BlockSize(archive)) return false;
    CArchiveName name;
    std::memcpy(&name, archive->nameTable + start, sizeof name);
    // Word count and sum are compared first, and the stored words only when both agree.
    if (name.keyWords != key->keyWords || name.keySum != key->keySum) return false;
    const std::uint64_t bytes = std::uint64_t{key->keyWords} * 4;
    if (start + sizeof name + bytes > BlockSize(archive)) return false;
    return std::memcmp(archive->nameTable + start + sizeof name, key->words, bytes) == 0;
}

// The first entry of the current directory that matches, with or without the directory bit.
const CArchiveEntry* FindEntry(const CArchive* archive, const CNameKey* key, bool wantDirectory) {
    const CArchiveDirectory* directory = archive->currentDirectory;
    for (std::uint32_t i = 0; i < directory->entryCount; ++i) {
        const CArchiveEntry* entry = EntryAt(archive, directory, i);
        // An entry that would leave the block ends the search as not found instead of being
        // skipped.
        if (entry == nullptr) return nullptr;
        const bool isDirectory = (entry->attributes & ArchiveDirectoryAttribute) != 0;
        if (isDirectory == wantDirectory && NameMatches(archive, entry, key)) return entry;
    }
    return nullptr;
}

// The byte after a Shift-JIS lead byte is skipped, so a trail byte equal to a backslash is never
// taken as a separator. A lead byte at the end stops the scan without one.
bool HasSeparator(const char* path) {
    for (const auto* p = reinterpret_cast<const std::uint8_t*>(path); *p != 0; ++p) {
        if (IsShiftJisLeadByte(*p)) {
            if (p[1] == 0) return false;
            ++p;
        } else if (*p == '\\') {
            return true;
        }
    }
    return false;
}

struct WalkResult {
    int result;
    bool failedAtLastComponent;
};

// Three forms are taken whole: "." stays put, a lone backslash goes to the root, and ".." goes to
// the parent, failing at the root or on a parent offset outside the block. Any other path must
// name subdirectories, and the walk stops at the first component that is not one.
WalkResult WalkArchivePath(CArchive* archive, const char* path, CNameKey* keyOut) {
    if (std::strcmp(path, ".") == 0) return {0, false};
    if (std::strcmp(path, "\\") == 0) {
        archive->currentDirectory = archive->rootDirectory;
        return {0, false};
    }
    if (std::strcmp(path, "..") == 0) {
        CArchiveDirectory* parent = archive->currentDirectory->parentOffset == ArchiveNoParent
                                        ? nullptr
                                        : DirectoryAt(archive, archive->currentDirectory->parentOffset);
        if (parent == nullptr) return {-1, false};
        archive->currentDirectory = parent;
        return {0, false};
    }

    CNameKey key;
    bool looked = false;
    std::size_t pos = 0;
    WalkResult outcome{0, false};
    while (path[pos] != 0) {
        if (path[pos] == '\\') {
            // A backslash here, whether leading or doubled, goes back to the root.
            archive->currentDirectory = archive->rootDirectory;
            ++pos;
            continue;
        }
        int length = 0;
        MakeNameKey(&key, path + pos, &length);
        looked = true;
        pos += static_cast<std::size_t>(length);
        if (FindArchiveSubdirectory(archive, &key) != 0) {
            // Example: for A\B.TXT, the step on B.TXT fails with nothing after it, so last is
            // true; a single trailing backslash also counts as the end.
            const bool last = path[pos] == 0 || (path[pos] == '\\' && path[pos + 1] == 0);
            outcome = {-1, last};
            break;
        }
        if (path[pos] == '\\') ++pos;
    }
    // keyOut gets the last component looked up, which is the failing one when the walk broke off;
    // if no component was looked up, keyOut is left unchanged.
    if (looked && keyOut != nullptr) {
        std::memcpy(keyOut->words, key.words, std::size_t{key.keyWords} * 4);
        keyOut->keySum = key.keySum;
        keyOut->keyWords = key.keyWords;
    }
    return outcome;
}

}  // namespace

// Example: "ab" gives the bytes 'A' and 'B' and two zero bytes, with keyWords 1 and keySum 131.
// length counts every byte of the component, even past the limit.
int MakeNameKey(CNameKey* key, const char* text, int* length) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(key->words);
    const auto* in = reinterpret_cast<const std::uint8_t*>(text);
    int n = 0;
    int sum = 0;
    bool tooLong = false;
    auto put = [&](std::uint8_t byte) {
        if (n < NameKeyMaxBytes)
            bytes[n] = byte;
        else
            tooLong = true;
        sum += byte;
        ++n;
    };
    // A lead byte's partner is copied unchanged even when it is a lowercase letter or a backslash,
    // so the component does not end on a trail byte.
    while (in[n] != 0 && in[n] != '\\') {
        const std::uint8_t byte = in[n];
        if (IsShiftJisLeadByte(byte)) {
            // A lead byte at the very end has no partner: it stands alone.
            const std::uint8_t second = in[n + 1];
            put(byte);
            if (second != 0) put(second);
        } else {
            put(byte >= 'a' && byte <= 'z' ? static_cast<std::uint8_t>(byte - 'a' + 'A') : byte);
        }
    }
    if (length != nullptr) *length = n;
    if (tooLong) {
        key->keyWords = 0;
        key->keySum = 0;
        return -1;
    }
    // At least one zero byte always follows the name: 4 bytes give 2 words. NameKeyMaxBytes of
    // 1023 is the largest count whose padding still fits the 256 words.
    const int words = (n + 4) / 4;
    std::memset(bytes + n, 0, static_cast<std::size_t>(words * 4 - n));
    key->keyWords = static_cast<std::uint16_t>(words);
    // The sum is kept modulo 65536.
    key->keySum = static_cast<std::uint16_t>(sum & 0xFFFF);
    return 0;
}

int FindArchiveSubdirectory(CArchive* archive, const CNameKey* key) {
    const CArchiveEntry* entry = FindEntry(archive, key, true);
    if (entry == nullptr) return -1;
    CArchiveDirectory* directory = DirectoryAt(archive, entry->dataOffset);
    if (directory == nullptr) return -1;
    archive->currentDirectory = directory;
    return 0;
}

// Leaves currentDirectory wherever the walk stopped, including part way along a path that failed.
int ChangeArchiveDirectory(CArchive* archive, const char* path, CNameKey* keyOut) {
    return WalkArchivePath(archive, path, keyOut).result;
}

const CArchiveEntry* FindArchiveFile(CArchive* archive, const char* path) {
    CArchiveDirectory* const remembered = archive->currentDirectory;
    const CArchiveEntry* found = nullptr;
    CNameKey key;
    if (HasSeparator(path)) {
        const WalkResult walk = WalkArchivePath(archive, path, &key);
        // A file is searched for only when the walk failed exactly at its last component. That
        // leaves currentDirectory at the file's directory and key holding its name. A path that
        // walks to its end names a directory, not a file.
        if (walk.result != 0 && walk.failedAtLastComponent) found = FindEntry(archive, &key, false);
    } else if (MakeNameKey(&key, path, nullptr) == 0) {
        found = FindEntry(archive, &key, false);
    }
    // Restored on every route, so a lookup never moves the archive's current directory.
    archive->currentDirectory = remembered;
    return found;
}
