// The program's own folder: found from the path it was started by (a link is followed only
// as far as the first folder that holds the program's data, so a link beside archives uses
// those archives), made the current directory at start, and shown to Windows-style paths
// as a drive of its own.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include "files/files.h"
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

bool SameFile(const char* a, const char* b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a, &first) == 0 && ::stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool IsThisProgram(const std::string& candidate) { return SameFile(candidate.c_str(), "/proc/self/exe"); }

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

// The program's folder: the folder of the path it was started by where that holds its
// data, so that a link beside other data (archives) uses that data; otherwise the folder
// of each link that path leads through in turn, down to the binary itself, so that a lone
// link (in ~/.local/bin) finds the folder it was installed in. The folders are spelled as
// the links spell them.
std::string FolderOfCommand(const std::string& command, const HoldsProgramData& holdsData) {
    std::string path = StartPath(command);
    if (path.empty()) {
        // A start path that does not lead to this program: its real folder.
        std::error_code failed;
        const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", failed);
        return failed ? std::string(".") : executable.parent_path().string();
    }
    const std::string first = FolderOf(path);
    for (int hop = 0; hop < 40; ++hop) {
        const std::string folder = FolderOf(path);
        if (holdsData && holdsData(folder)) return folder;
        std::error_code notLink;
        const std::filesystem::path next = std::filesystem::read_symlink(path, notLink);
        if (notLink) return folder;  // the binary itself
        path = next.is_absolute() ? next.string() : (std::filesystem::path(folder) / next).string();
    }
    return first;
}

// The absolute spelling of `folder` (relative to `start`, the current directory), "."
// components dropped; ".." is folded only where that names the same folder, since after a
// symlink it would not. Empty when the start folder is unknown and `folder` relative.
std::string AbsoluteSpelling(const std::filesystem::path& start, const std::string& folder) {
    const std::filesystem::path given(folder);
    if (!given.is_absolute() && start.empty()) return {};
    const std::filesystem::path whole = given.is_absolute() ? given : start / given;
    std::filesystem::path spelled;
    for (const std::filesystem::path& part : whole) {
        if (part != "." && !part.empty()) spelled /= part;
    }
    std::filesystem::path folded = whole.lexically_normal();
    if (!folded.has_filename() && folded != folded.root_path()) folded = folded.parent_path();
    return (SameFile(folded.c_str(), folder.c_str()) ? folded : spelled).string();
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

bool EnterProgramFolder(const char* commandPath, const HoldsProgramData& holdsData, std::string& error) {
    Folders& folders = TheFolders();
    std::error_code noStart;
    folders.start = std::filesystem::current_path(noStart);
    if (noStart) folders.start.clear();
    const std::string folder = FolderOfCommand(commandPath != nullptr ? commandPath : "", holdsData);
    std::string spelling = AbsoluteSpelling(folders.start, folder);
    // Entered by the path as spelled, relative or not: a deep folder may be longer than
    // an absolute path can be.
    if (::chdir(folder.c_str()) != 0) {
        error = "cannot enter the program's folder '";
        error += folder;
        error += "': ";
        error += std::strerror(errno);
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
