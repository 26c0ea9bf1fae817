// The kit's sound operations over the mixer and whichever output is open.
#include "audio/audio.h"
#include "audio/convert.h"
#include "audio/decode.h"
#include "audio/mixer.h"
#include "audio/output.h"
#include "files/files.h"
#include "platform/inspect.h"
#include "platform/kit.h"
#include "platform/sound_batch.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

namespace {

// Held by every decoded sound of the run, so declared before the system that keeps them:
// it outlives them all.
audio::SoundMemoryPool soundMemory{audio::MaxSoundMemoryBytes};

struct SoundSystem {
    audio::Mixer mixer;
    std::unique_ptr<audio::AudioOutput> output;  // declared after the mixer: closed before it
};

std::unique_ptr<SoundSystem> soundSystem;

// One file of a batch: its bytes read on the loading thread (the file layer, and the
// archive beneath it, serve one thread), decoded wherever a thread can be had.
struct SoundLoad {
    std::vector<std::uint8_t> bytes;
    audio::SoundMemoryShare memory{&soundMemory};
    std::optional<audio::PcmSound> sound;
    SoundLoadResult result = SoundLoadResult::Loaded;

    void Decode(std::atomic<bool>& abandoned) noexcept {
        try {
            sound = audio::DecodeSound(bytes, memory, &result);
        } catch (const std::bad_alloc&) {
            memory.MarkRefused();
            sound.reset();
        }
        std::vector<std::uint8_t>().swap(bytes);
        if (memory.Refused()) {
            abandoned = true;
        }
    }
};

// Reads the file whole; false, with the reason in the load, when it cannot be had.
bool Read(const char* path, SoundLoad& load) {
    try {
        DataFileFailure why = DataFileFailure::Missing;
        std::optional<std::vector<std::uint8_t>> file = path != nullptr ? LoadDataFile(path, &why) : std::nullopt;
        if (!file) {
            load.result = why == DataFileFailure::TooLarge     ? SoundLoadResult::FileTooLarge
                          : why == DataFileFailure::Unreadable ? SoundLoadResult::Unreadable
                                                               : SoundLoadResult::Missing;
            return false;
        }
        load.bytes = std::move(*file);
        load.result = SoundLoadResult::Loaded;
        return true;
    } catch (const std::bad_alloc&) {
        load.result = SoundLoadResult::Unreadable;
        return false;
    }
}

SoundLoadResult lastLoadResult = SoundLoadResult::Loaded;

// The system, brought up to the present; null before InitSound.
SoundSystem* Current() {
    if (soundSystem) {
        soundSystem->output->Sync();
    }
    return soundSystem.get();
}

}  // namespace

void InitSound(bool headless) {
    ShutdownSound();
    auto system = std::make_unique<SoundSystem>();
    if (!headless) {
        std::string error;
        system->output = audio::OpenDeviceOutput(system->mixer, error);
        static bool told = false;
        if (!system->output && !told) {
            told = true;
            std::fprintf(stderr, "murukuno: no audio device (%s); sounds play silently\n", error.c_str());
        }
    }
    if (!system->output) {
        system->output = audio::OpenSilentOutput(system->mixer, [] { return GetMilliseconds(0); });
    }
    soundSystem = std::move(system);
}

bool CaptureSound(const std::filesystem::path& file, std::string& error) {
    if (!soundSystem) {
        error = "sound is not running";
        return false;
    }
    std::unique_ptr<audio::AudioOutput> capture = audio::OpenCaptureOutput(soundSystem->mixer, file, error);
    if (!capture) {
        return false;
    }
    soundSystem->output = std::move(capture);
    return true;
}

void EndSoundPass() {
    if (soundSystem) {
        soundSystem->output->EndPass();
    }
}

bool SoundOutputFailed() { return soundSystem && soundSystem->output->Failed(); }

bool ShutdownSound() {
    const bool delivered = !soundSystem || soundSystem->output->Close();
    soundSystem.reset();
    return delivered;
}

namespace inspect {

int LiveSoundCount() { return soundSystem ? soundSystem->mixer.Count() : 0; }

}  // namespace inspect

}  // namespace platform

int LoadSoundFile(const char* path, int bufferCount, int /*reserved*/) {
    int handle = -1;
    LoadSoundFiles(&path, 1, bufferCount, &handle, &platform::lastLoadResult);
    return handle >= 0 ? handle : -1;
}

SoundLoadResult LastSoundLoadResult() { return platform::lastLoadResult; }

const char* DescribeSoundLoadResult(SoundLoadResult result) {
    static_assert(MaxDataFileBytes == 128u << 20 && platform::audio::MaxSoundFrames == 44100 * 60 * 10,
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
    case SoundLoadResult::TooMuchMemory:
        return "the sounds need too much memory";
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
    if (paths == nullptr || Current() == nullptr) {
        if (results != nullptr) {
            std::fill_n(results, count, paths == nullptr ? SoundLoadResult::Missing : SoundLoadResult::NoSoundSystem);
        }
        return;
    }
    std::vector<SoundLoad> loads(static_cast<std::size_t>(count));
    std::vector<bool> readable(loads.size());
    std::atomic<bool> abandoned = false;
    // A WAV file says its length exactly: past the bound it is refused before anything is
    // decoded.
    for (std::size_t i = 0; i < loads.size() && !abandoned; ++i) {
        SoundLoad& load = loads[i];
        load.memory.StopWhen(&abandoned);
        readable[i] = Read(paths[i], load);
        if (readable[i] && !load.memory.GrowTo(audio::WavOutputSamples(load.bytes) * sizeof(std::int16_t))) {
            abandoned = true;
        }
    }
    if (!abandoned) {
        audio::PcmConverter::PrepareForThreads();
        // Declared after the loads: joined before they go, however this block is left.
        std::vector<std::jthread> workers;
        workers.reserve(loads.size());
        std::size_t last = loads.size();
        for (std::size_t i = 0; i < loads.size(); ++i) {
            if (!readable[i]) {
                continue;
            }
            if (last < loads.size()) {
                try {
                    workers.emplace_back([&load = loads[last], &abandoned] { load.Decode(abandoned); });
                } catch (const std::system_error&) {
                    loads[last].Decode(abandoned);  // no thread to spare: one after another
                }
            }
            last = i;
        }
        if (last < loads.size()) {
            loads[last].Decode(abandoned);  // the last one here, beside the others
        }
    }
    for (std::size_t i = 0; i < loads.size(); ++i) {
        SoundLoad& load = loads[i];
        if (load.memory.Refused()) {
            handles[i] = SoundsNeedTooMuchMemory;
            load.result = SoundLoadResult::TooMuchMemory;
        } else if (abandoned) {
            load.result = SoundLoadResult::TooMuchMemory;
        } else if (load.sound) {
            try {
                handles[i] = soundSystem->mixer.Add(std::move(*load.sound), bufferCount);
            } catch (const std::bad_alloc&) {
                load.result = SoundLoadResult::TooMuchMemory;
            }
        }
        if (results != nullptr) {
            results[i] = load.result;
        }
    }
}

int DeleteSound(int handle, int /*reserved*/) {
    auto* system = platform::Current();
    return system != nullptr && system->mixer.Remove(handle) ? 0 : -1;
}

int StartSound(int handle, int playType, int fromTop) {
    auto* system = platform::Current();
    if (system == nullptr || (playType != PlayOnce && playType != PlayLoop)) {
        return -1;
    }
    return system->mixer.Start(handle, playType == PlayLoop, fromTop != 0) ? 0 : -1;
}

int StopSound(int handle) {
    auto* system = platform::Current();
    return system != nullptr && system->mixer.Stop(handle) ? 0 : -1;
}

int IsSoundPlaying(int handle) {
    auto* system = platform::Current();
    return system != nullptr ? system->mixer.IsPlaying(handle) : -1;
}
