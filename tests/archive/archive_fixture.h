// Hand-made archives for the reader's tests: any tree, any version, any key, and room to
// damage what the packing tool would never write.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/name_lookup.h"

namespace fixture {

using Bytes = std::vector<std::uint8_t>;

// One entry of the tree to pack; the directory flag decides whether children or the byte fields
// are used.
struct Node {
    std::string name;  // Shift-JIS bytes
    bool directory = false;
    Bytes data;          // a file's bytes as read back
    // Used only for version 2 and later and only when non-empty; the entry still records data's
    // size as the unpacked size.
    Bytes packedStream;  // versions 2 and 3: an LZ stream stored in place of data
    std::vector<Node> children;
};

inline Node File(std::string name, Bytes data) { return Node{std::move(name), false, std::move(data), {}, {}}; }

inline Node FileText(std::string name, const std::string& text) {
    return File(std::move(name), Bytes(text.begin(), text.end()));
}

inline Node Directory(std::string name, std::vector<Node> children) {
    return Node{std::move(name), true, {}, {}, std::move(children)};
}

// Writes in host byte order, and the buffer must already hold at + 4 bytes.
inline void Put32(Bytes& out, std::size_t at, std::uint32_t value) { std::memcpy(out.data() + at, &value, 4); }

inline void Append32(Bytes& out, std::uint32_t value) {
    out.resize(out.size() + 4);
    Put32(out, out.size() - 4, value);
}

// The plain (unscrambled) image: header, data area, then the directory block.
inline Bytes BuildPlainImage(const Node& root, int version) {
    // Version 2 and later entries carry an extra word at offset 40: the packed size, or
    // ArchiveStoredUnpacked.
    const std::uint32_t entrySize = version >= 2 ? 44 : 40;
    // Breadth-first order with the root at index 0; nextDirectory hands out indices in this same
    // order, so a subdirectory's entry points at its own record.
    std::vector<const Node*> directories{&root};
    for (std::size_t i = 0; i < directories.size(); ++i)
        for (const Node& child : directories[i]->children)
            if (child.directory) directories.push_back(&child);

    Bytes data;
    Bytes names;
    Bytes entries;
    // Each 16-byte record holds the parent at +4, the child count at +8 and the byte offset of its
    // first entry at +12; the word at +0 stays zero.
    Bytes directoryTable(directories.size() * 16, 0);
    // Breadth-first order visits every parent before its children, so parentOf[d] is set before d
    // is reached, and the root keeps ArchiveNoParent.
    std::vector<std::uint32_t> parentOf(directories.size(), ArchiveNoParent);
    std::size_t nextDirectory = 1;
    for (std::size_t d = 0; d < directories.size(); ++d) {
        const Node& directory = *directories[d];
        Put32(directoryTable, d * 16 + 4, parentOf[d]);
        Put32(directoryTable, d * 16 + 8, static_cast<std::uint32_t>(directory.children.size()));
        Put32(directoryTable, d * 16 + 12, static_cast<std::uint32_t>(entries.size()));
        for (const Node& child : directory.children) {
            // Name record: key word count and key sum as two little-endian 16-bit values, then
            // keyWords × 4 key bytes, then the name and a NUL.
            CNameKey key{};
            MakeNameKey(&key, child.name.c_str(), nullptr);
            const auto nameOffset = static_cast<std::uint32_t>(names.size());
            names.push_back(static_cast<std::uint8_t>(key.keyWords));
            names.push_back(static_cast<std::uint8_t>(key.keyWords >> 8));
            names.push_back(static_cast<std::uint8_t>(key.keySum));
            names.push_back(static_cast<std::uint8_t>(key.keySum >> 8));
            const auto* keyBytes = reinterpret_cast<const std::uint8_t*>(key.words);
            names.insert(names.end(), keyBytes, keyBytes + key.keyWords * 4);
            names.insert(names.end(), child.name.begin(), child.name.end());
            names.push_back(0);

            const std::size_t at = entries.size();
            entries.resize(at + entrySize, 0);
            Put32(entries, at, nameOffset);
            if (child.directory) {
                Put32(entries, at + 4, ArchiveDirectoryAttribute);
                // Directory links are byte offsets into the directory table: the third directory
                // (index 2) is at 32.
                parentOf[nextDirectory] = static_cast<std::uint32_t>(d * 16);
                Put32(entries, at + 32, static_cast<std::uint32_t>(nextDirectory * 16));
                ++nextDirectory;
                if (entrySize == 44) Put32(entries, at + 40, ArchiveStoredUnpacked);
                continue;
            }
            // Files get attribute 0x20; +32 is the offset within the data area and +36 the
            // unpacked size.
            Put32(entries, at + 4, 0x20);
            Put32(entries, at + 32, static_cast<std::uint32_t>(data.size()));
            Put32(entries, at + 36, static_cast<std::uint32_t>(child.data.size()));
            // Version 1 stores the plain data even when a packed stream is set.
            const bool packed = entrySize == 44 && !child.packedStream.empty();
            if (entrySize == 44)
                Put32(entries, at + 40,
                      packed ? static_cast<std::uint32_t>(child.packedStream.size()) : ArchiveStoredUnpacked);
            const Bytes& stored = packed ? child.packedStream : child.data;
            data.insert(data.end(), stored.begin(), stored.end());
        }
    }

    // The header is 24 bytes, so the data area starts right after it.
    const auto dataArea = 24u;
    const auto blockOffset = static_cast<std::uint32_t>(dataArea + data.size());
    // Both table offsets are relative to the block start, where the names come first.
    const auto fileTableOffset = static_cast<std::uint32_t>(names.size());
    const auto directoryTableOffset = static_cast<std::uint32_t>(names.size() + entries.size());
    const auto blockSize = static_cast<std::uint32_t>(names.size() + entries.size() + directoryTable.size());
    Bytes image(blockOffset + blockSize, 0);
    image[0] = 'D';
    image[1] = 'X';
    image[2] = static_cast<std::uint8_t>(version);
    Put32(image, 4, blockSize);
    Put32(image, 8, dataArea);
    Put32(image, 12, blockOffset);
    Put32(image, 16, fileTableOffset);
    Put32(image, 20, directoryTableOffset);
    // The four parts are laid end to end in the same order the offsets above assume.
    std::size_t at = dataArea;
    for (const Bytes* part : {&data, &names, &entries, &directoryTable}) {
        // Empty parts are skipped, since an empty vector's data() may be null.
        if (!part->empty()) std::memcpy(image.data() + at, part->data(), part->size());
        at += part->size();
    }
    return image;
}

// Runs the reader's UnscrambleArchiveBytes over the whole image from position 0, on a copy that is
// returned.
inline Bytes Scramble(Bytes image, const std::uint8_t* key) {
    UnscrambleArchiveBytes(image.data(), static_cast<std::uint32_t>(image.size()), 0, key);
    return image;
}

inline Bytes KeyOf(const char* keyString) {
    Bytes key(ArchiveKeyLength);
    ExpandArchiveKey(keyString, key.data());
    return key;
}

inline Bytes BuildArchive(const Node& root, int version, const char* keyString) {
    return Scramble(BuildPlainImage(root, version), KeyOf(keyString).data());
}

// A fresh directory for one test, removed afterwards.
class TempDir {
public:
    // The process id plus a process-wide counter keeps names distinct across processes and between
    // several TempDirs in one process; any leftover directory with that name is cleared first.
    TempDir() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("murukuno_archive_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    // Not copyable, since each copy's destructor would remove the same directory.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    // The Windows-style name of a path inside, as the kit's file layer takes it.
    std::string Windows(const std::string& relative = "") const {
        // "Z:" is prefixed and slashes turned to backslashes, so /tmp/t/a becomes Z:\tmp\t\a; an
        // empty relative names the directory itself.
        std::string text = "Z:" + (relative.empty() ? path_ : path_ / relative).string();
        for (char& c : text)
            if (c == '/') c = '\\';
        return text;
    }

    void Write(const std::string& relative, const Bytes& bytes) const {
        const auto target = path_ / relative;
        // Missing parent folders are made first, and the temporary stream is closed at the end of
        // the statement.
        std::filesystem::create_directories(target.parent_path());
        std::ofstream(target, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::filesystem::path path_;
};

}  // namespace fixture
