/*
 * Keeps the mini-game's platform handles (the sheet, the cells cut from it and the sounds) and
 * hands each one that is not -1 back to the platform on destruction. Sounds are reached by their
 * position in sounds.
 */
#include "minigame/mg_vek.h"

#include "game/base/sound.h"
#include "platform/kit.h"
#include "platform/sound_batch.h"

MG_Vek::MG_Vek() : picture(-1) {}

MG_Vek::~MG_Vek() {
    // Only cells a cut has written hold a handle; the rest keep the -1 set by CPictTable's
    // constructor and are skipped.
    for (CPictTable& pictTable : tables) {
        for (int& cell : pictTable.cells) {
            if (cell != -1) {
                DeleteGraphic(cell, 0);
                cell = -1;
            }
        }
    }
    if (picture != -1) {
        DeleteGraphic(picture, 0);
        picture = -1;
    }
    // picts holds cut descriptors only, no handles, so clearing it releases nothing on the
    // platform side.
    picts.clear();
    for (int sound : sounds) {
        if (sound != -1) {
            DeleteSound(sound, 0);
        }
    }
    sounds.clear();
    picts.shrink_to_fit();
    sounds.shrink_to_fit();
}

int MG_Vek::LoadPicture(const char* name) {
    picture = -1;
    // A failed load leaves -1, which the destructor skips.
    picture = LoadGraphic(name, 0);
    return picture;
}

void MG_Vek::LoadSoundEffects(const char* const* names) {
    for (; *names != nullptr; ++names) {
        const int sound = LoadSoundFile(*names, 3, -1);
        if (sound != -1) {
            sounds.push_back(sound);
        } else {
            ReportSilentEffect(*names, LastSoundLoadResult());
        }
    }
}

void MG_Vek::PlaySoundEffect(int i) {
    // The sign is tested before the cast, so a negative i cannot turn into a huge size_t index.
    if (i >= 0 && static_cast<std::size_t>(i) < sounds.size()) {
        StartSound(sounds[static_cast<std::size_t>(i)], 1, 1);
    }
}
