// The executable: the archive layer beneath the kit's file layer, then the game, run in
// its own folder (the one of the path it was started by, or of the binary a lone link
// leads to), wherever the user started it.
#include <cstdio>
#include <string>
#include <string_view>

#include "archive/data_file_routing.h"
#include "game/app/startup.h"
#include "platform/kit.h"
#include "platform/win_path.h"

namespace {

// The game's folder holds its picture sheet's folder, "imagedat", or the archive that
// stands in for it; the kit matches them in any letter case, as the game's own paths.
constexpr std::string_view GameDataNames[] = {"imagedat", "imagedat.dxa"};

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    if (!platform::EnterProgramFolder(argc > 0 ? argv[0] : nullptr, GameDataNames, error)) {
        std::fprintf(stderr, "murukuno: cannot start: %s\n", error.c_str());
        return 1;
    }
    RegisterArchiveLayer(MakeArchiveLayer());
    return WinMain();
}
