// What this port adds to the kit's sound calls (kit.h): many sound files loaded in one
// call, decoded side by side. The handles it gives are the kit's own.
#pragma once

// Loads `count` files as LoadSoundFile does, each with bufferCount playback buffers, and
// decodes them side by side: a few threads take the files in turn, and the calling thread
// reads each file for its decoder a piece at a time (the calling thread decodes them itself
// where no thread can be had, or the address space is too tight for them).
// Returns when all are done. handles[i] receives the handle of paths[i], -1 when it does
// not load, SoundsNeedTooMuchMemory when it would pass the bound on the memory of all
// sounds together, or MachineMemoryTooSmall when the system would not give the memory
// (an address-space limit, say); from such a file on the batch is given up, and every other
// file of it gets -1.
void LoadSoundFiles(const char* const* paths, int count, int bufferCount, int* handles);
inline constexpr int SoundsNeedTooMuchMemory = -2;
inline constexpr int MachineMemoryTooSmall = -3;
