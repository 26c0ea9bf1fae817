// Chains of symbolic links followed one link at a time, each from the folder of the one
// before, held open: a chain whose spelled paths add up past PATH_MAX is followed all
// the same (link_walk.cpp).
#pragma once

#include <functional>
#include <string>

#include "files/descriptor.h"

namespace platform {

// The folder part of a path: "." for a bare name, "/" for a name at the root.
std::string FolderOfPath(const std::string& path);

// Where a walk along links ended.
struct LinkWalk {
    Descriptor folder;    // holds `name`, opened as a path only; invalid when the walk failed
    int error = 0;        // the errno value of a failed walk: ELOOP after 40 links
    std::string name;     // the name reached in `folder`: no link, missing, or where it stopped
    std::string spelled;  // `folder` as the links spell it, from where the walk began
};

// Follows the links from `path` (relative to the current folder, or absolute) until a name
// is no link or is missing, or `stopAt` (when given) is true for a folder reached.
LinkWalk FollowLinks(const std::string& path, const std::function<bool(int folder)>& stopAt = {});

}  // namespace platform
