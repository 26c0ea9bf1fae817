// What this port adds to the kit's sound calls (kit.h): many sound files loaded in one
// call, decoded side by side, and why a file gave no sound. The handles it gives are the
// kit's own.
#pragma once

// How a sound file's load ended: a handle, or why none.
enum class SoundLoadResult {
    Loaded,             // no failure: it gave a handle
    Missing,            // no file by that path
    FileTooLarge,       // larger than MaxDataFileBytes
    Unreadable,         // there, but it could not be read
    NotSound,           // not a WAV, Ogg Vorbis or MP3 file, or damaged
    UnsupportedFormat,  // a sample format, rate or channel count that the kit does not play
    TooLong,            // longer than the longest sound the kit keeps
    PacketTooLarge,     // an Ogg Vorbis packet, or the codebooks it sets up, past what the kit reads
    TooMuchMemory,      // past the bound on the memory of all sounds together
    MachineTooSmall,    // the system would not give the memory (an address-space limit, say)
    NoSoundSystem,      // the kit's sound is not running
};

// Loads `count` files as LoadSoundFile does, each with bufferCount playback buffers, and
// decodes them side by side: a few threads take the files in turn, and the calling thread
// reads each file for its decoder a piece at a time (the calling thread decodes them itself
// where no thread can be had, or the address space is too tight for them).
// Returns when all are done. handles[i] receives the handle of paths[i], -1 when it does
// not load, SoundsNeedTooMuchMemory when it would pass the bound on the memory of all
// sounds together, or MachineMemoryTooSmall when the system would not give the memory
// (an address-space limit, say); from such a file on the batch is given up, and every other
// file of it gets -1 and the same result. results[i], when given, receives how the load of
// paths[i] ended.
void LoadSoundFiles(const char* const* paths, int count, int bufferCount, int* handles,
                    SoundLoadResult* results = nullptr);
inline constexpr int SoundsNeedTooMuchMemory = -2;
inline constexpr int MachineMemoryTooSmall = -3;

// How the last LoadSoundFile ended.
SoundLoadResult LastSoundLoadResult();
// A short text for a failure, to follow a file's name: "longer than 10 minutes".
const char* DescribeSoundLoadResult(SoundLoadResult result);
