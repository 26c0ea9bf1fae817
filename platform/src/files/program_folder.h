// The program's own folder, once entered at the start: where it is and whether it is the
// process's current directory.
#pragma once

#include <string>

namespace platform {

struct ProgramFolder {
    std::string hostPath;  // absolute, symlinks unresolved; empty when unknown
    bool current = false;  // the process's current directory is this folder
};
// null until EnterProgramFolder succeeded.
const ProgramFolder* EnteredProgramFolder();
void SetProgramFolderCurrent(bool current);

}  // namespace platform
