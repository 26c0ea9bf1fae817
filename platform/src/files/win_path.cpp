#include "platform/win_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "files/bounded_read.h"
#include "files/case_lookup.h"
#include "files/program_folder.h"
#include "platform/kit.h"
#include "text/text.h"

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Splits at separators; the second byte of a Shift-JIS pair is never one, even when it
// is 0x5C.
std::vector<std::string_view> SplitComponents(std::string_view path) {
    std::vector<std::string_view> components;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < path.size()) {
        if (IsShiftJisLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
            i += 2;
            continue;
        }
        if (IsSeparator(path[i])) {
            if (i > start) {
                components.push_back(path.substr(start, i - start));
            }
            start = i + 1;
        }
        ++i;
    }
    if (start < path.size()) {
        components.push_back(path.substr(start));
    }
    return components;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

std::string Join(const std::string& base, const std::string& name) {
    if (base.empty()) {
        return name;
    }
    return base.back() == '/' ? base + name : base + "/" + name;
}

bool IsProgramDrive(char letter) { return EqualsIgnoringAsciiCase({&letter, 1}, {&ProgramDrive, 1}); }

// Where paths on the program's drive start on the host: "" (relative) while the folder is
// the current directory, so that no depth is too deep; its absolute path otherwise.
std::optional<std::string> ProgramDriveBase() {
    const ProgramFolder* folder = EnteredProgramFolder();
    if (folder == nullptr || (!folder->current && folder->hostPath.empty())) {
        return std::nullopt;
    }
    return folder->current ? std::string() : folder->hostPath;
}

bool IsProgramDriveCurrent() {
    const ProgramFolder* folder = EnteredProgramFolder();
    return folder != nullptr && folder->current;
}

bool NamesProgramDriveRoot(std::string_view path) {
    const bool rooted = (path.size() >= 2 && path[1] == ':' && IsProgramDrive(path[0])) ||
                        (!path.empty() && IsSeparator(path[0]) && !(path.size() >= 2 && IsSeparator(path[1])) &&
                         IsProgramDriveCurrent());
    if (!rooted) {
        return false;
    }
    const std::string_view rest = path.substr(path.size() >= 2 && path[1] == ':' ? 2 : 0);
    const std::vector<std::string_view> components = SplitComponents(rest);
    return std::all_of(components.begin(), components.end(), [](std::string_view c) { return c == "."; });
}

// Where a Windows path starts on the host, its drive (or root) taken off `rest`: "" for
// the current directory, "/" for Z:, the program's folder for its drive; nothing for a
// place that is not on this machine (another drive, a network path).
std::optional<std::string> HostBase(std::string_view& rest) {
    if (rest.size() >= 2 && IsSeparator(rest[0]) && IsSeparator(rest[1])) {
        return std::nullopt;
    }
    if (rest.size() >= 2 && rest[1] == ':') {
        const char drive = rest[0];
        rest.remove_prefix(2);
        if (IsProgramDrive(drive)) {
            return ProgramDriveBase();
        }
        return (drive == 'Z' || drive == 'z') ? std::optional<std::string>("/") : std::nullopt;
    }
    if (!rest.empty() && IsSeparator(rest[0])) {
        // The root of the current drive.
        return IsProgramDriveCurrent() ? ProgramDriveBase() : std::optional<std::string>("/");
    }
    if (rest.empty()) {
        return std::nullopt;
    }
    return std::string();
}

}  // namespace

std::string ToHostPath(std::string_view windowsPath) {
    std::string_view rest = windowsPath;
    const std::optional<std::string> base = HostBase(rest);
    if (!base) {
        return {};
    }
    std::string host = *base;
    for (const std::string_view component : SplitComponents(rest)) {
        std::optional<std::string> name = SjisToUtf8(component);
        if (!name) {
            return {};
        }
        std::string candidate = Join(host, *name);
        if (*name != "." && *name != ".." && !Exists(candidate)) {
            if (std::optional<std::string> match = FindIgnoringCase(host, *name)) {
                candidate = Join(host, *match);
            }
        }
        host = std::move(candidate);
    }
    return host.empty() ? std::string(".") : host;  // the program's folder itself
}

std::string DescribeHostPath(std::string_view windowsPath) {
    const std::string host = ToHostPath(windowsPath);
    if (host.empty()) {
        return std::string(windowsPath);
    }
    if (host.front() == '/') {
        return host;
    }
    const ProgramFolder* folder = EnteredProgramFolder();
    if (folder != nullptr && folder->current && !folder->hostPath.empty()) {
        return host == "." ? folder->hostPath : Join(folder->hostPath, host);
    }
    std::error_code unknown;
    const std::filesystem::path absolute = std::filesystem::absolute(host, unknown);
    return unknown ? host : absolute.string();
}

}  // namespace platform

std::FILE* OpenGameFile(const char* windowsPath, const char* mode) {
    if (windowsPath == nullptr || mode == nullptr) {
        return nullptr;
    }
    const std::string host = platform::ToHostPath(windowsPath);
    if (host.empty()) {
        return nullptr;
    }
    std::string hostMode;
    for (const char* c = mode; *c != '\0'; ++c) {
        if (*c != 't') {
            hostMode += *c;
        }
    }
    if (hostMode[0] == 'r' && hostMode.find('+') == std::string::npos) {
        // Settings are a few lines: a link to a device or a pipe must neither spin nor block.
        return platform::OpenBoundedCopy(host, platform::GameFileLimit);
    }
    return std::fopen(host.c_str(), hostMode.c_str());
}

std::uint32_t GetCurrentDirectoryA(std::uint32_t bufferLength, char* buffer) {
    // Failing, it leaves an empty text: callers read the buffer after any result but
    // "too small".
    const auto fail = [&] {
        if (buffer != nullptr && bufferLength > 0) {
            buffer[0] = '\0';
        }
        return std::uint32_t{0};
    };
    if (platform::IsProgramDriveCurrent()) {
        const std::string root{platform::ProgramDrive, ':', '\\'};
        if (buffer == nullptr || bufferLength <= root.size()) {
            return static_cast<std::uint32_t>(root.size() + 1);
        }
        std::memcpy(buffer, root.c_str(), root.size() + 1);
        return static_cast<std::uint32_t>(root.size());
    }
    std::vector<char> cwd(4096);
    while (getcwd(cwd.data(), cwd.size()) == nullptr) {
        if (errno != ERANGE) {
            return fail();  // e.g. the directory was removed
        }
        cwd.resize(cwd.size() * 2);
    }
    std::string windows = "Z:";
    for (const char* c = cwd.data(); *c != '\0'; ++c) {
        windows += (*c == '/') ? '\\' : *c;
    }
    // A folder whose name does not come back from Shift-JIS as it was ("〜" returns as
    // "～") has no Windows spelling: one that led elsewhere would be worse than none.
    const std::optional<std::string> sjis = platform::Utf8ToSjis(windows);
    if (!sjis || platform::SjisToUtf8(*sjis) != windows) {
        return fail();
    }
    const auto needed = static_cast<std::uint32_t>(sjis->size() + 1);
    if (buffer == nullptr || bufferLength < needed) {
        return needed;
    }
    std::memcpy(buffer, sjis->c_str(), needed);
    return needed - 1;
}

int SetCurrentDirectoryA(const char* path) {
    if (path == nullptr) {
        return 0;
    }
    const std::string host = platform::ToHostPath(path);
    if (host.empty() || chdir(host.c_str()) != 0) {
        return 0;
    }
    platform::SetProgramFolderCurrent(platform::NamesProgramDriveRoot(path));
    return 1;
}
