// Finding a file's entry in an open archive's directory tree by its path inside the archive.
#pragma once

#include <cstdint>

#include "archive/archive_format.h"
#include "platform/shift_jis.h"

inline constexpr int NameKeyMaxBytes = 1023;

// One path component as the archive stores names: ASCII letters upper-cased, Shift-JIS
// pairs unchanged, zero-filled to whole words, with its word count and byte sum.
struct CNameKey {
    std::uint32_t words[256];
    std::uint16_t keySum;
    std::uint16_t keyWords;
};

// Fills the key from text up to the first separating backslash or the end. 0, or -1 for
// a component too long for a key (the key is then empty: keyWords 0, matching nothing).
// length, when given, receives the component's byte count either way.
int MakeNameKey(CNameKey* key, const char* text, int* length);

// 0 when the current directory has a subdirectory of that key, which becomes current;
// -1 otherwise (nothing moves).
int FindArchiveSubdirectory(CArchive* archive, const CNameKey* key);

// Walks a path from the current directory; 0 when walked to its end, -1 when a step failed.
// keyOut, when given, receives the key of the last component looked up.
int ChangeArchiveDirectory(CArchive* archive, const char* path, CNameKey* keyOut);

// The entry of the file that the path names, or null. The current directory is the same
// afterwards as before.
const CArchiveEntry* FindArchiveFile(CArchive* archive, const char* path);
