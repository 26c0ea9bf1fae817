// The mini-game's platform resources: one picture sheet, its cut descriptors, the cell
// tables cut from it and the sound effects. Everything held here was made by the object
// and is given back to the platform when it is destroyed.
#pragma once

#include <vector>

#include "minigame/pict_cut.h"

class MG_Vek {
public:
    MG_Vek();
    ~MG_Vek();
    MG_Vek(const MG_Vek&) = delete;
    MG_Vek& operator=(const MG_Vek&) = delete;

    // Loads the picture sheet; returns its handle, -1 when it cannot be loaded.
    int LoadPicture(const char* name);
    // names ends with a null entry. Files that fail to load leave no entry, so the
    // sounds after them move down by one index each.
    void LoadSoundEffects(const char* const* names);
    // Plays sound i once from its beginning; an index outside the loaded sounds is silent.
    void PlaySoundEffect(int i);

    int picture;
    std::vector<CDXLPicts> picts;
    std::vector<int> sounds;
    CPictTable tables[PictTableCount];
};
