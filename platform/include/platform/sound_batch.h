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
    TooMuchMemory,      // past the bound on the memory of all sounds together
    NoSoundSystem,      // the kit's sound is not running
};

// Loads `count` files as LoadSoundFile does, each with bufferCount playback buffers, and
// decodes them side by side: the files are read one after another on the calling thread,
// and decoded on threads of their own (on the calling thread where none can be had).
// Returns when all are done. handles[i] receives the handle of paths[i], -1 when it does
// not load, or SoundsNeedTooMuchMemory when it would pass the bound on the memory of all
// sounds together; from such a file on the batch is given up, and every other file of it
// gets -1 and TooMuchMemory. results[i], when given, receives how the load of paths[i] ended.
void LoadSoundFiles(const char* const* paths, int count, int bufferCount, int* handles,
                    SoundLoadResult* results = nullptr);
inline constexpr int SoundsNeedTooMuchMemory = -2;

// How the last LoadSoundFile ended.
SoundLoadResult LastSoundLoadResult();
// A short text for a failure, to follow a file's name: "longer than 10 minutes".
const char* DescribeSoundLoadResult(SoundLoadResult result);
