// The executable: the archive layer beneath the kit's file layer, then the game, run in
// the folder of the path it was started by, wherever the user started it.
#include <cstdio>
#include <string>

#include "archive/data_file_routing.h"
#include "game/app/startup.h"
#include "platform/kit.h"
#include "platform/win_path.h"

int main(int argc, char** argv) {
    std::string error;
    if (!platform::EnterProgramFolder(argc > 0 ? argv[0] : nullptr, error)) {
        std::fprintf(stderr, "murukuno: cannot start: %s\n", error.c_str());
        return 1;
    }
    RegisterArchiveLayer(MakeArchiveLayer());
    return WinMain();
}
