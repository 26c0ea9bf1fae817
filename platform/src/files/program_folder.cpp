// The program's own folder: found from the path it was started by (a link is followed only
// as far as the first folder that holds the program's data, so a link beside archives uses
// those archives), made the current directory at start, and shown to Windows-style paths
// as a drive of its own.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include "files/case_lookup.h"
#include "files/descriptor.h"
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

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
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

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A folder along the start path, held open: each link is followed from the folder of the
// one before, so a chain whose spelled paths add up past PATH_MAX is still followed.
struct FoundFolder {
    Descriptor open;
    std::string spelled;  // as the links spell it, from the start folder
};

std::optional<FoundFolder> OpenFolder(int at, const std::string& path, const std::string& spelled, std::string& error) {
    FoundFolder folder{Descriptor(::openat(at, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)), spelled};
    if (!folder.open.valid()) {
        error = "cannot enter the program's folder '" + folder.spelled + "': " + std::strerror(errno);
        return std::nullopt;
    }
    return folder;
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
        const std::string folder = failed ? std::string(".") : executable.parent_path().string();
        return OpenFolder(AT_FDCWD, folder, folder, error);
    }
    Descriptor at;            // the folder of the link before; none for the start folder
    std::string link = path;  // relative to `at`, or absolute
    std::string spelled = path;
    for (int hop = 0; hop < 40; ++hop) {
        std::optional<FoundFolder> folder =
            OpenFolder(at.valid() ? at.get() : AT_FDCWD, FolderOf(link), FolderOf(spelled), error);
        if (!folder || HoldsAny(folder->open.get(), dataNames)) return folder;
        std::array<char, PATH_MAX> target{};
        const ssize_t length = ::readlinkat(folder->open.get(), NameOf(link).c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return folder;  // the binary itself
        link.assign(target.data(), static_cast<std::size_t>(length));
        spelled = link.front() == '/' ? link : (std::filesystem::path(folder->spelled) / link).string();
        at = std::move(folder->open);
    }
    return OpenFolder(AT_FDCWD, FolderOf(path), FolderOf(path), error);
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
