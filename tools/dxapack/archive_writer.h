// Packs a folder into an archive file that the game's archive reader opens in its place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dxapack {

struct PackOptions {
    int version = 3;                       // 0 to 3; packing needs 2 or 3
    std::optional<std::string> keyString;  // none: scrambled under the filler-derived key
    bool pack = true;                      // LZ-pack files where that saves space
};

// One folder's contents, names already in Shift-JIS. Children keep the order given.
struct ArchiveItem {
    std::string name;
    bool directory = false;
    std::vector<std::uint8_t> data;
    std::uint64_t writeTime = 0;  // Windows FILETIME
    std::vector<ArchiveItem> children;
};

struct PackStats {
    std::uint64_t files = 0;
    std::uint64_t packedFiles = 0;
    std::uint64_t plainBytes = 0;
    std::uint64_t archiveBytes = 0;
};

struct PackResult {
    std::vector<std::uint8_t> image;  // the scrambled archive file
    PackStats stats;
};

// Reads a folder into a tree, names converted to Shift-JIS and sorted. Throws
// std::runtime_error for a name without a Shift-JIS form, a name that two entries share
// once upper-cased, or a file too large for the format.
ArchiveItem ScanFolder(const std::filesystem::path& folder);

// Lays the tree out as an archive. Throws std::invalid_argument for a version outside 0 to 3.
PackResult BuildArchive(const ArchiveItem& root, const PackOptions& options);

}  // namespace dxapack
