// The program's own folder: found from the path it was started by (a link is followed only
// as far as the first folder that holds the program's data, so a link beside archives uses
// those archives), made the current directory at start, and shown to Windows-style paths
// as a drive of its own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include "files/case_lookup.h"
#include "files/descriptor.h"
#include "files/link_walk.h"
#include "files/program_folder.h"
#include "platform/win_path.h"

namespace platform {
namespace {

struct Folders {
    std::optional<ProgramFolder> program;
    std::filesystem::path start;  // where the user started the program; empty if unknown
};

Folders& TheFolders() {
    static Folders folders;
    return folders;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool IsThisProgram(const std::string& candidate) {
    struct stat atCandidate {};
    struct stat program {};
    return ::stat(candidate.c_str(), &atCandidate) == 0 && ::stat("/proc/self/exe", &program) == 0 &&
           SameFile(atCandidate, program);
}

// The path, as the user would spell it, that the program was started by; empty when it
// cannot be told.
std::string StartPath(const std::string& command) {
    if (command.find('/') != std::string::npos) return IsThisProgram(command) ? command : std::string();
    if (const char* path = std::getenv("PATH")) {
        // A bare name was looked up along PATH, as the shell does; an empty entry is ".".
        std::string_view entries(path);
        while (true) {
            const std::size_t colon = entries.find(':');
            const std::string_view entry = entries.substr(0, colon);
            const std::string folder = entry.empty() ? std::string(".") : std::string(entry);
            const std::string candidate = (std::filesystem::path(folder) / command).string();
            if (IsThisProgram(candidate)) return candidate;
            if (colon == std::string_view::npos) break;
            entries.remove_prefix(colon + 1);
        }
    }
    if (!command.empty() && IsThisProgram("./" + command)) return "./" + command;  // from its own folder
    return {};
}

bool HoldsAny(int folder, std::span<const std::string_view> names) {
    return std::any_of(names.begin(), names.end(),
                       [folder](std::string_view name) { return FindIgnoringCase(folder, name).has_value(); });
}

// A folder along the start path, held open.
struct FoundFolder {
    Descriptor open;
    std::string spelled;  // as the links spell it, from the start folder
};

std::optional<FoundFolder> OpenFolder(const std::string& folder, std::string& error) {
    FoundFolder found{Descriptor(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)), folder};
    if (!found.open.valid()) {
        error = "cannot enter the program's folder '" + folder + "': " + std::strerror(errno);
        return std::nullopt;
    }
    return found;
}

// The program's folder: the folder of the path it was started by where that holds its
// data, so that a link beside other data (archives) uses that data; otherwise the folder
// of each link that path leads through in turn, down to the binary itself, so that a lone
// link (in ~/.local/bin) finds the folder it was installed in.
std::optional<FoundFolder> FolderOfCommand(const std::string& command, std::span<const std::string_view> dataNames,
                                           std::string& error) {
    const std::string path = StartPath(command);
    if (path.empty()) {
        // A start path that does not lead to this program: its real folder.
        std::error_code failed;
        const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", failed);
        return OpenFolder(failed ? std::string(".") : executable.parent_path().string(), error);
    }
    LinkWalk walk = FollowLinks(path, [dataNames](int folder) { return HoldsAny(folder, dataNames); });
    if (walk.error == ELOOP) return OpenFolder(FolderOfPath(path), error);
    if (!walk.folder.valid()) {
        error = "cannot enter the program's folder '" + walk.spelled + "': " + std::strerror(walk.error);
        return std::nullopt;
    }
    return FoundFolder{std::move(walk.folder), std::move(walk.spelled)};
}

// The absolute spelling of `folder` (relative to `start`, the current directory), "."
// components dropped; ".." is folded only where that names the same folder (`opened`),
// since after a symlink it would not. Empty when the start folder is unknown and `folder`
// relative.
std::string AbsoluteSpelling(const std::filesystem::path& start, const std::string& folder, int opened) {
    const std::filesystem::path given(folder);
    if (!given.is_absolute() && start.empty()) return {};
    const std::filesystem::path whole = given.is_absolute() ? given : start / given;
    std::filesystem::path spelled;
    for (const std::filesystem::path& part : whole) {
        if (part != "." && !part.empty()) spelled /= part;
    }
    std::filesystem::path folded = whole.lexically_normal();
    if (!folded.has_filename() && folded != folded.root_path()) folded = folded.parent_path();
    struct stat atFolded {};
    struct stat atOpened {};
    const bool same =
        ::stat(folded.c_str(), &atFolded) == 0 && ::fstat(opened, &atOpened) == 0 && SameFile(atFolded, atOpened);
    return (same ? folded : spelled).string();
}

}  // namespace

const ProgramFolder* EnteredProgramFolder() {
    const Folders& folders = TheFolders();
    return folders.program ? &*folders.program : nullptr;
}

void SetProgramFolderCurrent(bool current) {
    Folders& folders = TheFolders();
    if (folders.program) folders.program->current = current;
}

bool EnterProgramFolder(const char* commandPath, std::span<const std::string_view> dataNames, std::string& error) {
    Folders& folders = TheFolders();
    std::error_code noStart;
    folders.start = std::filesystem::current_path(noStart);
    if (noStart) folders.start.clear();
    std::optional<FoundFolder> folder = FolderOfCommand(commandPath != nullptr ? commandPath : "", dataNames, error);
    if (!folder) return false;
    std::string spelling = AbsoluteSpelling(folders.start, folder->spelled, folder->open.get());
    // Entered by the folder held open: a deep folder may be longer than any path can be.
    if (::fchdir(folder->open.get()) != 0) {
        error = "cannot enter the program's folder '" + folder->spelled + "': " + std::strerror(errno);
        return false;
    }
    folders.program = ProgramFolder{std::move(spelling), true};
    return true;
}

std::filesystem::path FromStartFolder(const std::filesystem::path& path) {
    const std::filesystem::path& start = TheFolders().start;
    return (path.is_absolute() || start.empty()) ? path : start / path;
}

}  // namespace platform
