/*
 * Turns a path into an absolute, upper-case full path and finds the archive that stands in for one
 * of its folders. FindArchiveForPath either reuses the single cached archive prefix or probes each
 * folder prefix with .DXA appended, shortest first. OpenArchive reuses a slot that holds the same
 * file name or loads the archive into a free slot. ReleaseArchive gives back the reference it
 * took, and only CloseUnusedArchives frees slots. Shift-JIS byte pairs are kept whole throughout
 * the path handling.
 */
#include "archive/archive_table.h"

#include <cstring>

#include "archive/data_file_routing.h"
#include "archive/name_lookup.h"

// Slots in use need not be contiguous; archiveCount counts the non-null ones, and the scans below
// stop once they have passed that many.
CArchiveSlot* archiveSlots[ArchiveSlotCount];
std::int32_t archiveCount;
// Holds the cached prefix with .DXA appended; only its first lastArchivePrefixLength bytes are
// compared with a new path.
char lastArchiveName[FullPathBufferSize];
std::int32_t lastArchivePrefixLength;
std::int32_t lastArchiveIndex;

namespace {

constexpr int MaxPathLength = FullPathBufferSize - 1;
constexpr char ArchiveExtension[] = ".DXA";
// 251, so that a prefix plus the four extension bytes and the terminator fits a 256-byte buffer.
constexpr int MaxPrefixLength = MaxPathLength - (sizeof ArchiveExtension - 1);

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A text under construction that refuses to grow past the full-path limit.
struct PathBuilder {
    char text[FullPathBufferSize];
    int length = 0;
    bool overflow = false;

    PathBuilder() { text[0] = 0; }
    // An append that would pass 255 bytes adds nothing and sets overflow, which the callers check;
    // the text stays terminated.
    void Append(const char* bytes, int count) {
        if (length + count > MaxPathLength) {
            overflow = true;
            return;
        }
        std::memcpy(text + length, bytes, static_cast<std::size_t>(count));
        length += count;
        text[length] = 0;
    }
    void Append(char c) { Append(&c, 1); }
    void Cut(int newLength) {
        length = newLength;
        text[length] = 0;
    }
};

// Copies the next component of path (Shift-JIS pairs whole, a to z upper-cased) up to a
// separator or the end; returns the bytes consumed, or -1 for a component too long.
int TakeComponent(const char* path, char* component, int* componentLength) {
    int in = 0;
    int out = 0;
    while (path[in] != 0 && !IsSeparator(path[in])) {
        // A lead byte with any byte after it is copied whole as a pair, since the trail byte can
        // fall in a to z or equal a backslash. A lead byte at the very end is copied alone. For
        // "abc\def" the component is "ABC" and 3 is returned.
        const bool pair = IsShiftJisLeadByte(static_cast<std::uint8_t>(path[in])) && path[in + 1] != 0;
        const int width = pair ? 2 : 1;
        if (out + width > MaxPathLength) return -1;
        component[out++] = pair ? path[in] : UpperAscii(path[in]);
        if (pair) component[out++] = path[in + 1];
        in += width;
    }
    component[out] = 0;
    *componentLength = out;
    return in;
}

// The last byte may be the second byte of a pair, which only looks like a separator.
bool EndsWithSeparator(const PathBuilder& text) {
    // Scans from the start so that pairs stay aligned, and a trailing pair's second byte never
    // counts as a separator.
    bool separator = false;
    for (int i = 0; i < text.length; ++i) {
        separator = IsSeparator(text.text[i]);
        if (IsShiftJisLeadByte(static_cast<std::uint8_t>(text.text[i])) && i + 1 < text.length) {
            ++i;
            separator = false;
        }
    }
    return separator;
}

// Where ".." cuts the result: the last separator outside Shift-JIS pairs, or -1 to stay
// (a drive, or the start of a network path).
int ParentCut(const PathBuilder& result) {
    // For "C:\GAME\DATA" the last separator is at 7, which gives "C:\GAME", and then at 2, which
    // gives "C:". A colon after the last separator marks a drive, and a drive stays as it is.
    int cut = -1;
    bool atDrive = false;
    for (int i = 0; i < result.length; ++i) {
        const char c = result.text[i];
        if (IsShiftJisLeadByte(static_cast<std::uint8_t>(c)) && i + 1 < result.length) {
            ++i;
        } else if (IsSeparator(c)) {
            cut = i;
            atDrive = false;
        } else if (c == ':') {
            cut = -1;
            atDrive = true;
        }
    }
    if (atDrive) return -1;
    // A network path keeps its leading backslash.
    if (result.length > 0 && result.text[0] == '\\' && cut < 1) return result.length > 1 ? 1 : -1;
    return cut;
}

}  // namespace

int MakeFullPathFrom(const char* currentDirectory, const char* path, char* destination) {
    destination[0] = 0;
    PathBuilder current;
    for (int in = 0; currentDirectory[in] != 0;) {
        if (IsShiftJisLeadByte(static_cast<std::uint8_t>(currentDirectory[in])) && currentDirectory[in + 1] != 0) {
            current.Append(currentDirectory + in, 2);
            in += 2;
        } else {
            current.Append(UpperAscii(currentDirectory[in++]));
        }
    }
    if (current.overflow) return -1;

    PathBuilder result;
    int pos = 0;
    // Two backslashes or two slashes begin a network path; one of each kind is the root of
    // the current drive.
    if ((path[0] == '\\' || path[0] == '/') && path[1] == path[0]) {
        result.Append('\\');
        pos = 2;
    } else if (IsSeparator(path[0])) {
        // The first two bytes of the current directory, a drive such as "C:", followed by the
        // components of path.
        result.Append(current.text, current.length < 2 ? current.length : 2);
        pos = 1;
    } else if (path[0] != 0 && path[1] == ':') {
        result.Append(UpperAscii(path[0]));
        result.Append(':');
        // A drive without a separator, such as "D:X", still resolves from that drive's root to
        // "D:\X"; a slash after the colon is left to the loop as an empty component.
        pos = path[2] == '\\' ? 3 : 2;
    } else {
        // A relative path continues the current directory without its trailing separator:
        // "C:\GAME\" with "DATA\A.BIN" gives "C:\GAME\DATA\A.BIN".
        int length = current.length;
        if (EndsWithSeparator(current)) --length;
        result.Append(current.text, length);
    }

    char component[FullPathBufferSize];
    while (true) {
        int componentLength = 0;
        const int consumed = TakeComponent(path + pos, component, &componentLength);
        if (consumed < 0) return -1;
        pos += consumed;
        if (componentLength == 0 || std::strcmp(component, ".") == 0) {
            // nothing to settle
        } else if (std::strcmp(component, "..") == 0) {
            const int cut = ParentCut(result);
            if (cut >= 0) result.Cut(cut);
        } else {
            result.Append('\\');
            result.Append(component, componentLength);
        }
        if (result.overflow) return -1;
        if (path[pos] == 0) break;
        ++pos;  // the separator
    }
    std::memcpy(destination, result.text, static_cast<std::size_t>(result.length) + 1);
    return 0;
}

int MakeFullPath(const char* path, char* destination) {
    destination[0] = 0;
    char current[260] = {};
    // GetCurrentDirectoryA returns the buffer size it needs when the directory does not fit, so
    // any value at or above 260 is a failure.
    if (GetCurrentDirectoryA(sizeof current, current) >= sizeof current) return -1;
    return MakeFullPathFrom(current, path, destination);
}

int FindArchiveForPath(const char* path, std::int32_t* archiveIndex, char* rest) {
    char fullPath[FullPathBufferSize];
    if (MakeFullPath(path, fullPath) != 0) return -1;

    std::int32_t index = -1;
    const char* restStart = nullptr;
    // The cached archive is reused only when the path goes on past its prefix with a separator, so
    // a cached "C:\GAME" does not match "C:\GAMES\X".
    const int cached = lastArchivePrefixLength;
    if (cached != 0 && std::strncmp(fullPath, lastArchiveName, static_cast<std::size_t>(cached)) == 0 &&
        IsSeparator(fullPath[cached])) {
        // The hint may name a slot that has since been freed or reused; OpenArchive then falls
        // back to the name and may load the archive again.
        index = OpenArchive(lastArchiveName, lastArchiveIndex);
        if (index < 0) return -1;
        restStart = fullPath + cached + 1;
    } else {
        char archiveName[FullPathBufferSize];
        int pos = 0;
        if (fullPath[0] == '\\' && fullPath[1] == '\\') pos = 2;
        // For "C:\GAME\DATA\A.BIN" the probes are "C:.DXA", "C:\GAME.DXA" and "C:\GAME\DATA.DXA".
        // The first one that opens wins, and the rest of the path after it is returned.
        while (true) {
            int end = pos;
            while (fullPath[end] != 0 && !IsSeparator(fullPath[end])) ++end;
            if (fullPath[end] == 0 || end == pos) return -1;  // the file name itself is never probed
            // The prefix is the full path up to this component's end.
            if (end > MaxPrefixLength) return -1;
            std::memcpy(archiveName, fullPath, static_cast<std::size_t>(end));
            std::memcpy(archiveName + end, ArchiveExtension, sizeof ArchiveExtension);
            index = OpenArchive(archiveName, -1);
            if (index >= 0) {
                std::memcpy(lastArchiveName, archiveName, sizeof archiveName);
                lastArchivePrefixLength = end;
                lastArchiveIndex = index;
                restStart = fullPath + end + 1;
                break;
            }
            pos = end + 1;
        }
    }
    *archiveIndex = index;
    std::strcpy(rest, restStart);
    return 0;
}

std::int32_t OpenArchive(const char* fileName, std::int32_t hint) {
    if (hint >= 0 && hint < ArchiveSlotCount && archiveSlots[hint] != nullptr &&
        std::strcmp(archiveSlots[hint]->fileName, fileName) == 0) {
        ++archiveSlots[hint]->refCount;
        return hint;
    }
    int lastFree = -1;
    // lastFree ends as the last empty slot seen before all the live slots have been passed, and it
    // may be none.
    for (int i = 0, passed = 0; i < ArchiveSlotCount && passed < archiveCount; ++i) {
        if (archiveSlots[i] == nullptr) {
            lastFree = i;
            continue;
        }
        ++passed;
        if (std::strcmp(archiveSlots[i]->fileName, fileName) == 0) {
            ++archiveSlots[i]->refCount;
            return i;
        }
    }
    if (archiveCount >= ArchiveSlotCount) {
        // A full table first frees every archive with no references, and the free slot is then
        // searched for from the start.
        CloseUnusedArchives();
        if (archiveCount >= ArchiveSlotCount) return -1;
        lastFree = -1;
    }
    int target = lastFree;
    for (int i = 0; target < 0 && i < ArchiveSlotCount; ++i)
        if (archiveSlots[i] == nullptr) target = i;
    // Checked before loading, so that strcpy into the slot's 256-byte name cannot overrun.
    if (std::strlen(fileName) > static_cast<std::size_t>(MaxPathLength)) return -1;

    // Loaded into a local record and copied into the slot afterwards; the record's pointers lead
    // into its directory block, which the copy shares.
    CArchive archive;
    ClearArchive(&archive);
    if (LoadArchive(&archive, fileName, archiveKeySet != 0 ? archiveKeyString : nullptr) != 0) return -1;
    auto* slot = static_cast<CArchiveSlot*>(KitAlloc(sizeof(CArchiveSlot), "", 0));
    if (slot == nullptr) {
        UnloadArchive(&archive);
        CloseAndClearArchive(&archive);
        return -1;
    }
    slot->refCount = 1;
    slot->archive = archive;
    std::strcpy(slot->fileName, fileName);
    archiveSlots[target] = slot;
    ++archiveCount;
    return target;
}

int ReleaseArchive(std::int32_t archiveIndex) {
    if (archiveIndex < 0 || archiveIndex >= ArchiveSlotCount || archiveSlots[archiveIndex] == nullptr ||
        archiveSlots[archiveIndex]->refCount <= 0)
        return -1;
    // At zero the archive stays open; only CloseUnusedArchives frees it.
    --archiveSlots[archiveIndex]->refCount;
    return 0;
}

void CloseUnusedArchives() {
    // Taken before the loop, because archiveCount falls as slots are freed.
    const int toVisit = archiveCount;
    for (int i = 0, passed = 0; i < ArchiveSlotCount && passed < toVisit; ++i) {
        CArchiveSlot* slot = archiveSlots[i];
        if (slot == nullptr) continue;
        ++passed;
        if (slot->refCount > 0) continue;
        UnloadArchive(&slot->archive);
        CloseAndClearArchive(&slot->archive);
        KitFree(slot);
        archiveSlots[i] = nullptr;
        --archiveCount;
    }
}
