// The executable: the archive layer beneath the kit's file layer, then the game, run in
// its own folder (the one of the path it was started by, or of the binary a lone link
// leads to), wherever the user started it.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "archive/data_file_routing.h"
#include "game/app/startup.h"
#include "platform/kit.h"
#include "platform/win_path.h"

namespace {

bool SameLetters(const std::string& name, const char* wanted) {
    std::size_t i = 0;
    for (; i < name.size() && wanted[i] != '\0'; ++i) {
        const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
        if (c != wanted[i]) return false;
    }
    return i == name.size() && wanted[i] == '\0';
}

// The game's folder holds its picture sheet's folder, "imagedat", or the archive that
// stands in for it; names match in any letter case, as the game's own paths do.
bool HoldsGameData(const std::string& folder) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (SameLetters(name, "imagedat") || SameLetters(name, "imagedat.dxa")) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    if (!platform::EnterProgramFolder(argc > 0 ? argv[0] : nullptr, HoldsGameData, error)) {
        std::fprintf(stderr, "murukuno: cannot start: %s\n", error.c_str());
        return 1;
    }
    RegisterArchiveLayer(MakeArchiveLayer());
    return WinMain();
}
