// The batch loader behind the kit's sound loads: the files of a batch read on the loading
// thread, decoded side by side on a few threads, and the reason of every file that gave no
// sound.
#include "platform/sound_batch.h"
#include "audio/address_space.h"
#include "audio/audio.h"
#include "audio/convert.h"
#include "audio/decode.h"
#include "audio/mixer.h"
#include "audio/ogg_pages.h"
#include "audio/served_input.h"
#include "files/file_layer.h"
#include "platform/kit.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace platform {

namespace {

// One file of a batch: opened on the loading thread (the file layer, and the archive
// beneath it, serve one thread) and read for its decoder by that thread a piece at a time,
// decoded wherever a thread can be had.
struct SoundLoad {
    std::unique_ptr<DataFileReader> file;
    audio::SoundMemoryShare memory{&SoundMemory()};
    std::optional<audio::PcmSound> sound;
    SoundLoadResult result = SoundLoadResult::Loaded;

    void Decode(audio::ReadService& reads, std::atomic<bool>& abandoned) noexcept {
        try {
            audio::ServedInput input(reads, *file);
            sound = audio::DecodeSound(input, memory, &result);
        } catch (const std::bad_alloc&) {
            memory.MarkMachineShort();
            sound.reset();
        }
        // What the archive layer held to decode the file is not kept for the rest of the batch.
        reads.Rest(*file);
        if (file->LackedMemory()) {
            memory.MarkMachineShort();
            sound.reset();
        }
        if (memory.Refused()) {
            abandoned = true;
        }
    }
};

// Each decode holds a few megabytes of its own while it works, so a handful side by side
// already keep every core of a usual machine busy without multiplying that memory further.
constexpr std::size_t MaxDecodeThreads = 4;
// What a thread maps before it decodes anything: its stack, and the malloc arena that the
// C library reserves for it; and what the archive layer holds while it decodes a packed file
// for it a piece at a time (16 MiB at most).
constexpr std::uint64_t ThreadAddressSpace = std::uint64_t{112} << 20;

// How many threads decode a batch of `files`; 0 or 1: the loading thread decodes them all
// itself. Under an address-space limit only what leaves the sounds their whole bound, so
// that the limit alone, and never the threads, decides whether the sounds fit.
std::size_t DecodeThreads(std::size_t files) {
    const std::size_t cores = std::max(1U, std::thread::hardware_concurrency());
    std::size_t threads = std::min({files, cores, MaxDecodeThreads});
    if (const auto left = audio::AddressSpaceLeft()) {
        const std::uint64_t spare = *left > audio::MaxSoundMemoryBytes ? *left - audio::MaxSoundMemoryBytes : 0;
        threads = std::min<std::size_t>(threads, static_cast<std::size_t>(spare / ThreadAddressSpace));
    }
    return threads;
}

// Decodes every load that has a file: on `threads` threads that take the files in turn
// while this thread reads for them, or all here when no thread can be had.
void DecodeAll(std::vector<SoundLoad>& loads, std::size_t threads, audio::ReadService& reads,
               std::atomic<bool>& abandoned) {
    std::atomic<std::size_t> next = 0;
    auto decodeInTurn = [&] {
        for (std::size_t i = next++; i < loads.size(); i = next++) {
            if (loads[i].file && !abandoned) {
                if (const auto left = audio::AddressSpaceLeft(); left && *left < audio::DecodeReserveBytes) {
                    loads[i].memory.MarkMachineShort();
                    abandoned = true;
                    continue;
                }
                loads[i].Decode(reads, abandoned);
            }
        }
    };
    if (threads > 1) {
        audio::PcmConverter::PrepareForThreads();
        // Declared after the loads and the reads: joined before they go.
        std::vector<std::jthread> workers;
        try {
            workers.reserve(threads);
            for (std::size_t i = 0; i < threads; ++i) {
                workers.emplace_back([&] {
                    decodeInTurn();
                    reads.Done();
                });
            }
        } catch (const std::exception&) {
            // The threads that could be had do it all (and none: this one, below).
        }
        reads.ServeUntilDone(static_cast<int>(workers.size()));
    }
    decodeInTurn();  // all of it when no thread could be had; nothing left otherwise
}

// Opens the file for its load; null, with the reason in the load, when it cannot be had.
std::unique_ptr<DataFileReader> Open(const char* path, SoundLoad& load) {
    DataFileFailure why = DataFileFailure::Missing;
    std::unique_ptr<DataFileReader> file = path != nullptr ? DataFileReader::Open(path, &why) : nullptr;
    if (!file) {
        load.result = why == DataFileFailure::TooLarge     ? SoundLoadResult::FileTooLarge
                      : why == DataFileFailure::Unreadable ? SoundLoadResult::Unreadable
                                                           : SoundLoadResult::Missing;
    }
    return file;
}

// What memory gave up a batch for: the reason of the first file it refused.
SoundLoadResult GivenUpFor(const std::vector<SoundLoad>& loads) {
    for (const SoundLoad& load : loads) {
        if (load.memory.Refused()) {
            return load.memory.MachineShort() ? SoundLoadResult::MachineTooSmall : SoundLoadResult::TooMuchMemory;
        }
    }
    return SoundLoadResult::TooMuchMemory;
}

SoundLoadResult lastLoadResult = SoundLoadResult::Loaded;

}  // namespace

}  // namespace platform

int LoadSoundFile(const char* path, int bufferCount, int /*reserved*/) {
    int handle = -1;
    LoadSoundFiles(&path, 1, bufferCount, &handle, &platform::lastLoadResult);
    return handle >= 0 ? handle : -1;
}

SoundLoadResult LastSoundLoadResult() { return platform::lastLoadResult; }

const char* DescribeSoundLoadResult(SoundLoadResult result) {
    static_assert(MaxDataFileBytes == 128u << 20 && platform::audio::MaxSoundFrames == 44100 * 60 * 10 &&
                      platform::audio::MaxVorbisPacketBytes == 1u << 20 &&
                      platform::audio::MaxVorbisCodebookBytes == 8u << 20,
                  "the texts name the limits");
    switch (result) {
    case SoundLoadResult::Loaded:
        return "loaded";
    case SoundLoadResult::Missing:
        return "no such file";
    case SoundLoadResult::FileTooLarge:
        return "larger than 128 MiB";
    case SoundLoadResult::Unreadable:
        return "the file cannot be read";
    case SoundLoadResult::NotSound:
        return "not a WAV, Ogg Vorbis or MP3 sound, or damaged";
    case SoundLoadResult::UnsupportedFormat:
        return "a sample format, rate or channel count that is not played";
    case SoundLoadResult::TooLong:
        return "longer than 10 minutes";
    case SoundLoadResult::PacketTooLarge:
        return "an Ogg Vorbis packet larger than 1 MiB or codebooks larger than 8 MiB";
    case SoundLoadResult::TooMuchMemory:
        return "the sounds need too much memory";
    case SoundLoadResult::MachineTooSmall:
        return "the machine's memory limit is too small";
    case SoundLoadResult::NoSoundSystem:
        return "sound is not running";
    }
    return "not loaded";
}

// Every file is decoded whole, here: one that does not decode to its end must fail the
// load, and only the load can say so. A file too large to be had in memory is one that
// does not load either. Once memory refuses one file of the batch, the rest is abandoned:
// the caller learns at once that its sounds do not fit, rather than after the others have
// been decoded.
void LoadSoundFiles(const char* const* paths, int count, int bufferCount, int* handles, SoundLoadResult* results) {
    using namespace platform;
    if (count <= 0 || handles == nullptr) {
        return;
    }
    std::fill_n(handles, count, -1);
    audio::Mixer* const mixer = CurrentMixer();
    if (paths == nullptr || mixer == nullptr) {
        if (results != nullptr) {
            std::fill_n(results, count, paths == nullptr ? SoundLoadResult::Missing : SoundLoadResult::NoSoundSystem);
        }
        return;
    }
    std::vector<SoundLoad> loads(static_cast<std::size_t>(count));
    std::atomic<bool> abandoned = false;
    audio::ReadService reads;
    // A WAV file says its length exactly: past the bound it is refused before anything is
    // decoded.
    for (std::size_t i = 0; i < loads.size() && !abandoned; ++i) {
        SoundLoad& load = loads[i];
        load.memory.StopWhen(&abandoned);
        try {
            load.file = Open(paths[i], load);
        } catch (const std::bad_alloc&) {
            load.memory.MarkMachineShort();
            abandoned = true;
            break;
        }
        if (load.file) {
            audio::ServedInput header(reads, *load.file);
            const std::size_t samples = audio::WavOutputSamples(header);
            // Every file waits here for its decode: none holds more than its handle meanwhile.
            load.file->Rest();
            if (load.file->LackedMemory()) {
                load.memory.MarkMachineShort();
                abandoned = true;
            } else if (!load.memory.GrowTo(samples * sizeof(std::int16_t))) {
                abandoned = true;
            }
        }
    }
    if (!abandoned) {
        DecodeAll(loads, DecodeThreads(loads.size()), reads, abandoned);
    }
    const SoundLoadResult givenUpFor = GivenUpFor(loads);
    for (std::size_t i = 0; i < loads.size(); ++i) {
        SoundLoad& load = loads[i];
        if (load.memory.MachineShort()) {
            handles[i] = MachineMemoryTooSmall;
            load.result = SoundLoadResult::MachineTooSmall;
        } else if (load.memory.Refused()) {
            handles[i] = SoundsNeedTooMuchMemory;
            load.result = SoundLoadResult::TooMuchMemory;
        } else if (abandoned) {
            load.result = givenUpFor;
        } else if (load.sound) {
            try {
                handles[i] = mixer->Add(std::move(*load.sound), bufferCount);
            } catch (const std::bad_alloc&) {
                handles[i] = MachineMemoryTooSmall;
                load.result = SoundLoadResult::MachineTooSmall;
            }
        }
        if (results != nullptr) {
            results[i] = load.result;
        }
    }
}
