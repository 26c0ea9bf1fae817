/*
 * Turns a folder tree into one scrambled archive image. ScanFolder reads the disk into ArchiveItem
 * nodes with checked Shift-JIS names. BuildArchive lays them out as a header, a data area of file
 * bodies (LZ-packed when that is smaller) and a directory block of name records, file entries and
 * directory records. Directories are numbered breadth-first, so each one's entries sit together
 * and every record index is known before its children are reached; the finished image then passes
 * through the archive scrambling under the key from PackOptions.
 */
#include "archive_writer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

#include "archive/archive_format.h"
#include "archive/name_lookup.h"
#include "lz_encoder.h"
#include "sjis_names.h"

namespace dxapack {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Put32(Bytes& out, std::size_t at, std::uint32_t value) { std::memcpy(out.data() + at, &value, 4); }

void Append(Bytes& out, const void* bytes, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    out.insert(out.end(), p, p + count);
}

// Converts to a Windows FILETIME: 11644473600 is the seconds from 1601 to 1970 and 10000000 the
// 100-nanosecond ticks in a second. Times before 1601 clamp to zero, and the cast to seconds drops
// any fraction.
std::uint64_t ToFileTime(std::filesystem::file_time_type time) {
    const auto sinceUnix =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(time).time_since_epoch());
    constexpr std::int64_t unixToWindows = 11644473600;
    const std::int64_t seconds = std::max<std::int64_t>(0, sinceUnix.count() + unixToWindows);
    return static_cast<std::uint64_t>(seconds) * 10000000u;
}

Bytes ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A backslash outside a double-byte character separates path components in an archive.
bool HasSeparator(const std::string& sjisName) {
    // A lead byte's next byte is a trail byte that can itself be 0x5C, so it is skipped rather
    // than taken for a backslash.
    for (std::size_t i = 0; i < sjisName.size(); ++i) {
        if (IsShiftJisLeadByte(static_cast<std::uint8_t>(sjisName[i])))
            ++i;
        else if (sjisName[i] == '\\')
            return true;
    }
    return false;
}

// The name key's words, taken as bytes, serve as the upper-cased form of the name for the
// duplicate check.
std::string UpperKey(const std::string& sjisName) {
    CNameKey key{};
    MakeNameKey(&key, sjisName.c_str(), nullptr);
    return std::string(reinterpret_cast<const char*>(key.words), key.keyWords * 4u);
}

}  // namespace

ArchiveItem ScanFolder(const std::filesystem::path& folder) {
    ArchiveItem item;
    item.directory = true;
    std::vector<std::filesystem::directory_entry> entries(std::filesystem::directory_iterator(folder), {});
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    std::set<std::string> keys;
    // Names are checked before the entry's kind, so even an entry later skipped as neither file
    // nor directory must have a convertible, unique name.
    for (const auto& entry : entries) {
        const std::string utf8 = entry.path().filename().string();
        std::optional<std::string> name = Utf8ToShiftJis(utf8);
        if (!name || name->empty() || name->size() > NameKeyMaxBytes)
            throw std::runtime_error("no Shift-JIS name of fitting length for " + entry.path().string());
        if (HasSeparator(*name)) throw std::runtime_error("a backslash would split the name: " + entry.path().string());
        if (!keys.insert(UpperKey(*name)).second)
            throw std::runtime_error("two names differ only in letter case: " + entry.path().string());
        ArchiveItem child;
        if (entry.is_directory()) {
            child = ScanFolder(entry.path());
        } else if (entry.is_regular_file()) {
            // Each file alone must stay under ArchiveOffsetLimit; BuildArchive checks the running
            // size of the whole data area again.
            if (entry.file_size() >= ArchiveOffsetLimit)
                throw std::runtime_error("too large for an archive: " + entry.path().string());
            child.data = ReadWhole(entry.path());
        } else {
            continue;
        }
        child.name = std::move(*name);
        child.writeTime = ToFileTime(entry.last_write_time());
        item.children.push_back(std::move(child));
    }
    return item;
}

PackResult BuildArchive(const ArchiveItem& root, const PackOptions& options) {
    if (options.version < 0 || options.version > ArchiveHighestVersion)
        throw std::invalid_argument("archive versions are 0 to 3");
    const bool wide = options.version >= 2;
    const std::uint32_t entrySize = wide ? ArchiveEntrySizeV2 : ArchiveEntrySizeV0;

    // Directories in breadth-first order; each one's entries lie together in the file table.
    std::vector<const ArchiveItem*> directories{&root};
    // Growing the vector while indexing it gives breadth-first order, with the root at index 0.
    for (std::size_t i = 0; i < directories.size(); ++i)
        for (const ArchiveItem& child : directories[i]->children)
            if (child.directory) directories.push_back(&child);

    PackResult result;
    Bytes data;
    Bytes names;
    Bytes entries;
    Bytes directoryTable(directories.size() * sizeof(CArchiveDirectory), 0);
    // For each directory, parentOf holds the byte offset of its parent's record in the directory
    // table; the root keeps ArchiveNoParent.
    std::vector<std::uint32_t> parentOf(directories.size(), ArchiveNoParent);
    std::size_t nextDirectory = 1;
    for (std::size_t d = 0; d < directories.size(); ++d) {
        const std::size_t record = d * sizeof(CArchiveDirectory);
        // Directory record layout: parent record offset at +4, child count at +8, and at +12 the
        // byte offset of its first entry in the file table.
        Put32(directoryTable, record + 4, parentOf[d]);
        Put32(directoryTable, record + 8, static_cast<std::uint32_t>(directories[d]->children.size()));
        Put32(directoryTable, record + 12, static_cast<std::uint32_t>(entries.size()));
        for (const ArchiveItem& child : directories[d]->children) {
            CNameKey key{};
            if (MakeNameKey(&key, child.name.c_str(), nullptr) != 0)
                throw std::runtime_error("name too long: " + child.name);
            CArchiveName name{key.keyWords, key.keySum};
            const auto nameOffset = static_cast<std::uint32_t>(names.size());
            Append(names, &name, sizeof name);
            // A name record is the word count and sum, then the key words, then the Shift-JIS name
            // with its terminating zero; the entry refers to it by its offset in the names block.
            Append(names, key.words, key.keyWords * 4u);
            Append(names, child.name.c_str(), child.name.size() + 1);

            CArchiveEntry entry{};
            entry.nameOffset = nameOffset;
            std::memcpy(entry.creationTime, &child.writeTime, 8);
            std::memcpy(entry.lastAccessTime, &child.writeTime, 8);
            std::memcpy(entry.lastWriteTime, &child.writeTime, 8);
            // Every entry starts as stored; only a file whose packed form is strictly smaller
            // replaces this with its packed size.
            entry.packedSize = ArchiveStoredUnpacked;
            if (child.directory) {
                entry.attributes = ArchiveDirectoryAttribute;
                // Child directories are met in the same order the breadth-first list was built, so
                // nextDirectory is this child's index in directories and its record is still to be
                // written. Example: a root with subfolders A and B gives A index 1 and B index 2,
                // both with parent offset 0.
                parentOf[nextDirectory] = static_cast<std::uint32_t>(record);
                entry.dataOffset = static_cast<std::uint32_t>(nextDirectory * sizeof(CArchiveDirectory));
                ++nextDirectory;
            } else {
                entry.attributes = 0x20;  // FILE_ATTRIBUTE_ARCHIVE, as a packed Windows file has
                entry.dataOffset = static_cast<std::uint32_t>(data.size());
                entry.dataSize = static_cast<std::uint32_t>(child.data.size());
                ++result.stats.files;
                result.stats.plainBytes += child.data.size();
                Bytes packed;
                // Packing is tried only for versions 2 and 3, only when enabled, and only for
                // non-empty files.
                if (wide && options.pack && !child.data.empty()) packed = EncodeLz(child.data);
                if (!packed.empty() && packed.size() < child.data.size()) {
                    entry.packedSize = static_cast<std::uint32_t>(packed.size());
                    Append(data, packed.data(), packed.size());
                    ++result.stats.packedFiles;
                } else {
                    Append(data, child.data.data(), child.data.size());
                }
                if (data.size() >= ArchiveOffsetLimit)
                    throw std::runtime_error("the folder is too large for one archive");
            }
            // For versions below 2 only the first ArchiveEntrySizeV0 bytes of each entry go into
            // the table.
            Append(entries, &entry, entrySize);
        }
    }

    CArchiveHeader header{};
    header.signature[0] = 'D';
    header.signature[1] = 'X';
    header.version = static_cast<std::uint16_t>(options.version);
    header.dataAreaOffset = sizeof header;
    header.directoryBlockOffset = static_cast<std::uint32_t>(sizeof header + data.size());
    // These table offsets count from the start of the directory block, where the names come first.
    header.fileTableOffset = static_cast<std::uint32_t>(names.size());
    header.directoryTableOffset = static_cast<std::uint32_t>(names.size() + entries.size());
    header.directoryBlockSize = static_cast<std::uint32_t>(names.size() + entries.size() + directoryTable.size());

    Bytes& image = result.image;
    image.reserve(sizeof header + data.size() + header.directoryBlockSize);
    Append(image, &header, sizeof header);
    Append(image, data.data(), data.size());
    Append(image, names.data(), names.size());
    Append(image, entries.data(), entries.size());
    Append(image, directoryTable.data(), directoryTable.size());

    std::uint8_t key[ArchiveKeyLength];
    ExpandArchiveKey(options.keyString ? options.keyString->c_str() : nullptr, key);
    // The whole image, header included, goes through the transform from position 0, so
    // PackResult::image holds the scrambled bytes.
    UnscrambleArchiveBytes(image.data(), static_cast<std::uint32_t>(image.size()), 0, key);
    result.stats.archiveBytes = image.size();
    return result;
}

}  // namespace dxapack
