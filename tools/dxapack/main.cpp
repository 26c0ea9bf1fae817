// murukuno_dxapack: packs a folder into an archive file that stands in for it.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "archive_writer.h"

#ifndef MURUKUNO_ARCHIVE_KEY
#define MURUKUNO_ARCHIVE_KEY "Qzeb"
#endif

namespace {

void PrintUsage() {
    std::fprintf(stderr,
                 "usage: murukuno_dxapack [options] FOLDER OUTPUT.dxa\n"
                 "  --version N   archive version 0 to 3 (default 3; 0 and 1 store every file)\n"
                 "  --key TEXT    key string (default \"%s\")\n"
                 "  --no-key      scramble without a key string\n"
                 "  --store       store every file unpacked\n"
                 "  --update      do nothing when OUTPUT is newer than everything in FOLDER\n"
                 "  --quiet       print nothing on success\n",
                 MURUKUNO_ARCHIVE_KEY);
}

// Writes the bytes beside the target under a .partial name and then renames them into place, so a
// failed write leaves any earlier archive at the target as it was.
void WriteAtomically(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes) {
    const std::filesystem::path temporary = target.string() + ".partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A failed open or write leaves the stream failed, so flush returns false and the rename
        // is never reached.
        if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, target);
}

// True when the archive exists and nothing in the folder changed after it was written.
bool IsUpToDate(const std::filesystem::path& folder, const std::filesystem::path& archive) {
    std::error_code error;
    const auto written = std::filesystem::last_write_time(archive, error);
    // A missing archive sets the error code, so it counts as stale; the folder's own time is
    // checked too because adding or removing an entry changes it.
    if (error || std::filesystem::last_write_time(folder) > written) return false;
    // A rebuilt packer may scramble under another key: then everything is packed again.
    const auto self = std::filesystem::last_write_time("/proc/self/exe", error);
    if (error || self > written) return false;
    // Any file or subfolder written after the archive, at any depth, forces a rebuild; an entry
    // that cannot be read throws, and main reports that as an error.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.last_write_time() > written) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    dxapack::PackOptions options;
    options.keyString = MURUKUNO_ARCHIVE_KEY;
    bool quiet = false;
    bool update = false;
    std::vector<std::string> positional;
    // An option that takes a value but comes last falls through to the dash branch, which prints
    // the usage and exits with code 2.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--version" && i + 1 < argc) {
            const std::string value = argv[++i];
            // Only a single digit is accepted, so "03" or "4" is rejected; value[0] - '0' then
            // maps '3' to 3.
            if (value.size() != 1 || value[0] < '0' || value[0] > '3') {
                std::fprintf(stderr, "murukuno_dxapack: the version is 0, 1, 2 or 3\n");
                return 2;
            }
            options.version = value[0] - '0';
        } else if (arg == "--key" && i + 1 < argc) {
            options.keyString = argv[++i];
        } else if (arg == "--no-key") {
            // Clearing the optional leaves no key string at all, as --no-key promises, rather than
            // an empty one.
            options.keyString.reset();
        } else if (arg == "--store") {
            options.pack = false;
        } else if (arg == "--update") {
            update = true;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--help" || arg == "-h") {
            PrintUsage();
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            PrintUsage();
            return 2;
        } else {
            positional.emplace_back(arg);
        }
    }
    if (positional.size() != 2) {
        PrintUsage();
        return 2;
    }
    try {
        if (!std::filesystem::is_directory(positional[0])) throw std::runtime_error("not a folder: " + positional[0]);
        // The up-to-date check runs before the folder is scanned, so an unchanged folder costs
        // only timestamp reads and exits with 0.
        if (update && IsUpToDate(positional[0], positional[1])) return 0;
        const dxapack::PackResult result = dxapack::BuildArchive(dxapack::ScanFolder(positional[0]), options);
        WriteAtomically(positional[1], result.image);
        if (!quiet)
            std::printf("%s: %llu files (%llu packed), %llu bytes in, %llu bytes out\n", positional[1].c_str(),
                        static_cast<unsigned long long>(result.stats.files),
                        static_cast<unsigned long long>(result.stats.packedFiles),
                        static_cast<unsigned long long>(result.stats.plainBytes),
                        static_cast<unsigned long long>(result.stats.archiveBytes));
    } catch (const std::exception& error) {
        // Exit code 1 marks a failure while scanning, packing or writing, kept apart from code 2
        // for bad usage.
        std::fprintf(stderr, "murukuno_dxapack: %s\n", error.what());
        return 1;
    }
    return 0;
}
