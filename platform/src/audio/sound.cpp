// The kit's sound operations over the mixer and whichever output is open.
#include "audio/audio.h"
#include "audio/mixer.h"
#include "audio/output.h"
#include "platform/inspect.h"
#include "platform/kit.h"

#include <cstdio>
#include <memory>
#include <string>

namespace platform {

namespace {

// Held by every decoded sound of the run, so declared before the system that keeps them:
// it outlives them all.
audio::SoundMemoryPool soundMemory{audio::MaxSoundMemoryBytes};

// Members are destroyed in reverse order, so the output goes before the mixer it drives.
struct SoundSystem {
    audio::Mixer mixer;
    std::unique_ptr<audio::AudioOutput> output;  // declared after the mixer: closed before it
};

// Null before InitSound and after ShutdownSound.
std::unique_ptr<SoundSystem> soundSystem;

// The system, brought up to the present; null before InitSound.
SoundSystem* Current() {
    if (soundSystem) {
        // Every sound operation passes through here, so the mixer has been advanced to now before
        // it is looked at.
        soundSystem->output->Sync();
    }
    return soundSystem.get();
}

}  // namespace

audio::SoundMemoryPool& SoundMemory() { return soundMemory; }

audio::Mixer* CurrentMixer() {
    SoundSystem* system = Current();
    return system != nullptr ? &system->mixer : nullptr;
}

void InitSound(bool headless) {
    // A system already running is closed and replaced; the result of that close is dropped.
    ShutdownSound();
    auto system = std::make_unique<SoundSystem>();
    if (!headless) {
        std::string error;
        system->output = audio::OpenDeviceOutput(system->mixer, error);
        // Static across calls: the missing-device message is printed at most once per process,
        // however often InitSound runs.
        static bool told = false;
        if (!system->output && !told) {
            told = true;
            std::fprintf(stderr, "murukuno: no audio device (%s); sounds play silently\n", error.c_str());
        }
    }
    // Headless, or no device opened: the silent output still moves the mixer on by the millisecond
    // clock.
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
    // Only the output is replaced; the mixer and its sounds carry on, and the previous output is
    // destroyed without its Close being called.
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
    // With no system, nothing was left undelivered and this counts as success; Close runs before
    // reset, so a capture file is completed first.
    const bool delivered = !soundSystem || soundSystem->output->Close();
    soundSystem.reset();
    return delivered;
}

namespace inspect {

int LiveSoundCount() { return soundSystem ? soundSystem->mixer.Count() : 0; }

}  // namespace inspect

}  // namespace platform

int DeleteSound(int handle, int /*reserved*/) {
    auto* system = platform::Current();
    // -1 both when sound is not running and when the mixer refuses the handle.
    return system != nullptr && system->mixer.Remove(handle) ? 0 : -1;
}

int StartSound(int handle, int playType, int fromTop) {
    auto* system = platform::Current();
    // Any play type other than PlayOnce or PlayLoop is refused.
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
    // The mixer's answer as it stands; -1 here only when sound is not running.
    return system != nullptr ? system->mixer.IsPlaying(handle) : -1;
}
