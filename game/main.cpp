// The executable: the archive layer beneath the kit's file layer, then the game.
#include "archive/data_file_routing.h"
#include "game/app/startup.h"
#include "platform/kit.h"

int main() {
    RegisterArchiveLayer(MakeArchiveLayer());
    return WinMain();
}
