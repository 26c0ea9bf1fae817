// The kit's sound operations over the mixer and whichever output is open.
#include "audio_decode.h"
#include "audio_mixer.h"
#include "audio_output.h"
#include "internal.h"
#include "platform/inspect.h"
#include "platform/kit.h"

#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

namespace {

// Music tracks take tens of milliseconds each to decode, and start-up loads three of
// them in a row. A compressed file this large is only opened (headers and first frame)
// at load and then decoded on a thread of its own, so that the game goes on loading; the
// first operation that needs the sound waits for the rest.
constexpr std::size_t BackgroundDecodeBytes = 256 * 1024;

struct SoundSystem {
    audio::Mixer mixer;
    std::unique_ptr<audio::AudioOutput> output;  // declared after the mixer: closed before it
    std::map<int, std::future<std::optional<audio::PcmSound>>> decoding;
};

std::unique_ptr<SoundSystem> soundSystem;

// The system, brought up to the present; null before InitSound.
SoundSystem* Current() {
    if (soundSystem) {
        soundSystem->output->Sync();
    }
    return soundSystem.get();
}

// Waits for the handle's background decode, if it has one, and gives its result to the
// mixer. A file found bad past its start plays as far as it decodes, or as silence.
void Settle(SoundSystem& system, int handle) {
    const auto found = system.decoding.find(handle);
    if (found == system.decoding.end()) {
        return;
    }
    std::optional<audio::PcmSound> sound = found->second.get();
    system.decoding.erase(found);
    system.mixer.Fill(handle, sound ? std::move(*sound) : audio::PcmSound{});
}

SoundSystem* Settled(int handle) {
    SoundSystem* system = Current();
    if (system != nullptr) {
        Settle(*system, handle);
    }
    return system;
}

bool DecodesInBackground(std::span<const std::uint8_t> file) {
    const audio::SoundKind kind = audio::DetectSoundKind(file);
    return file.size() >= BackgroundDecodeBytes && (kind == audio::SoundKind::Mp3 || kind == audio::SoundKind::Vorbis);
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

void ShutdownSound() {
    soundSystem.reset();  // waits for decodes still running
}

namespace inspect {

int LiveSoundCount() {
    return soundSystem ? soundSystem->mixer.Count() : 0;
}

}  // namespace inspect

}  // namespace platform

int LoadSoundFile(const char* path, int bufferCount, int /*reserved*/) {
    using namespace platform;
    if (path == nullptr || Current() == nullptr) {
        return -1;
    }
    std::optional<std::vector<std::uint8_t>> file = LoadDataFile(path);
    if (!file) {
        return -1;
    }
    if (DecodesInBackground(*file)) {
        if (!audio::ProbeSound(*file)) {
            return -1;
        }
        const int handle = soundSystem->mixer.AddPending(bufferCount);
        soundSystem->decoding.emplace(handle, std::async(std::launch::async, [bytes = std::move(*file)] {
                                          return audio::DecodeSound(bytes);
                                      }));
        return handle;
    }
    std::optional<audio::PcmSound> sound = audio::DecodeSound(*file);
    if (!sound) {
        return -1;
    }
    return soundSystem->mixer.Add(std::move(*sound), bufferCount);
}

int DeleteSound(int handle, int /*reserved*/) {
    auto* system = platform::Settled(handle);
    return system != nullptr && system->mixer.Remove(handle) ? 0 : -1;
}

int StartSound(int handle, int playType, int fromTop) {
    auto* system = platform::Settled(handle);
    if (system == nullptr || (playType != PlayOnce && playType != PlayLoop)) {
        return -1;
    }
    return system->mixer.Start(handle, playType == PlayLoop, fromTop != 0) ? 0 : -1;
}

int StopSound(int handle) {
    auto* system = platform::Settled(handle);
    return system != nullptr && system->mixer.Stop(handle) ? 0 : -1;
}

int IsSoundPlaying(int handle) {
    auto* system = platform::Settled(handle);
    return system != nullptr ? system->mixer.IsPlaying(handle) : -1;
}
