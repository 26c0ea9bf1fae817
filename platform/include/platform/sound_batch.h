// What this port adds to the kit's sound calls (kit.h): many sound files loaded in one
// call, decoded side by side. The handles it gives are the kit's own.
#pragma once

// Loads `count` files as LoadSoundFile does, each with bufferCount playback buffers, and
// decodes them side by side: the files are read one after another on the calling thread,
// and decoded on threads of their own (on the calling thread where none can be had).
// Returns when all are done. handles[i] receives the handle of paths[i], -1 when it does
// not load, or SoundsNeedTooMuchMemory when it would pass the bound on the memory of all
// sounds together; from such a file on the batch is given up, and every other file of it
// gets -1.
void LoadSoundFiles(const char* const* paths, int count, int bufferCount, int* handles);
inline constexpr int SoundsNeedTooMuchMemory = -2;
