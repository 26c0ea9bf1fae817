// The program's own folder: found from the path it was started by (symlinks not
// resolved, so a link beside archives uses those archives), made the current directory at
// start, and shown to Windows-style paths as a drive of its own.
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

// The folder, as the user would spell it, of the path the program was started by.
std::string FolderOfCommand(const std::string& command) {
    const std::size_t slash = command.rfind('/');
    if (slash != std::string::npos) {
        if (IsThisProgram(command)) {
            return slash == 0 ? std::string("/") : command.substr(0, slash);
        }
    } else if (const char* path = std::getenv("PATH")) {
        // A bare name was looked up along PATH, as the shell does; an empty entry is ".".
        std::string_view entries(path);
        while (true) {
            const std::size_t colon = entries.find(':');
            const std::string_view entry = entries.substr(0, colon);
            const std::string folder = entry.empty() ? std::string(".") : std::string(entry);
            const std::string candidate = (std::filesystem::path(folder) / command).string();
            if (IsThisProgram(candidate)) return folder;
            if (colon == std::string_view::npos) break;
            entries.remove_prefix(colon + 1);
        }
    }
    if (!command.empty() && slash == std::string::npos) {
        std::string candidate = "./";
        candidate += command;
        if (IsThisProgram(candidate)) return ".";  // a bare name, from its own folder
    }
    // A start path that does not lead to this program: its real folder.
    std::error_code failed;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", failed);
    return failed ? std::string(".") : executable.parent_path().string();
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

bool EnterProgramFolder(const char* commandPath, std::string& error) {
    Folders& folders = TheFolders();
    std::error_code noStart;
    folders.start = std::filesystem::current_path(noStart);
    if (noStart) folders.start.clear();
    const std::string folder = FolderOfCommand(commandPath != nullptr ? commandPath : "");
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
