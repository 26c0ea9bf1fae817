// Symbolic links followed one at a time from the folder held open (see link_walk.h).
#include "files/link_walk.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <utility>

namespace platform {
namespace {

constexpr int MostLinks = 40;  // as the kernel allows in one path

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string FolderOfPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

LinkWalk FollowLinks(const std::string& path, const std::function<bool(int folder)>& stopAt) {
    LinkWalk walk;
    Descriptor at;            // the folder of the link before; none for the start
    std::string link = path;  // relative to `at`, or absolute
    std::string spelled = path;
    for (int hop = 0; hop <= MostLinks; ++hop) {
        walk.folder.Reset(
            ::openat(at.valid() ? at.get() : AT_FDCWD, FolderOfPath(link).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        walk.spelled = FolderOfPath(spelled);
        walk.name = NameOf(link);
        if (!walk.folder.valid()) {
            walk.error = errno;
            return walk;
        }
        if (stopAt && stopAt(walk.folder.get())) return walk;
        std::array<char, PATH_MAX> target{};
        const ssize_t length = ::readlinkat(walk.folder.get(), walk.name.c_str(), target.data(), target.size());
        // No link (or nothing yet) at the name: the walk ends there.
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return walk;
        link.assign(target.data(), static_cast<std::size_t>(length));
        spelled = link.front() == '/' ? link : (std::filesystem::path(walk.spelled) / link).string();
        at = std::move(walk.folder);
    }
    walk.folder.Reset(-1);
    walk.error = ELOOP;
    return walk;
}

}  // namespace platform
