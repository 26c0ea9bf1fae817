// Names that differ only in ASCII letter case, as Windows takes them: the one lookup of a
// folder's entries that both the path mapping and the search for the program's folder use.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "files/case_lookup.h"

namespace platform {
namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Several candidates (possible on a case-sensitive disk) resolve to the smallest, so the
// choice is stable.
std::optional<std::string> FindIn(DIR* opened, std::string_view name) {
    const std::unique_ptr<DIR, DirCloser> dir(opened);
    if (!dir) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view candidate(entry->d_name);
        if (EqualsIgnoringAsciiCase(candidate, name) && (!best || candidate < *best)) {
            best = std::string(candidate);
        }
    }
    return best;
}

}  // namespace

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

std::optional<std::string> FindIgnoringCase(const std::string& directory, std::string_view name) {
    return FindIn(opendir(directory.empty() ? "." : directory.c_str()), name);
}

std::optional<std::string> FindIgnoringCase(int directory, std::string_view name) {
    // A folder held open only as a place (O_PATH) is opened again to be read.
    const int readable = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0) return std::nullopt;
    DIR* dir = fdopendir(readable);
    if (dir == nullptr) ::close(readable);
    return FindIn(dir, name);
}

}  // namespace platform
