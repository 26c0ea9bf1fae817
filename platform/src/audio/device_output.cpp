#include "audio/output.h"

#include <SDL.h>

namespace platform::audio {

namespace {

class DeviceOutput final : public AudioOutput {
public:
    explicit DeviceOutput(SDL_AudioDeviceID device) : device_(device) { SDL_PauseAudioDevice(device_, 0); }
    ~DeviceOutput() override {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    DeviceOutput(const DeviceOutput&) = delete;
    DeviceOutput& operator=(const DeviceOutput&) = delete;

    void Sync() override {}  // the device's callback keeps the mixer moving

private:
    SDL_AudioDeviceID device_;
};

void MixCallback(void* mixer, Uint8* stream, int bytes) {
    const auto frames = static_cast<std::size_t>(bytes) / (OutputChannels * sizeof(std::int16_t));
    static_cast<Mixer*>(mixer)->Render(reinterpret_cast<std::int16_t*>(stream), frames);
}

}  // namespace

std::unique_ptr<AudioOutput> OpenDeviceOutput(Mixer& mixer, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = OutputRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = OutputChannels;
    wanted.samples = 1024;  // about 23 ms: short enough that a sound effect starts with its step
    wanted.callback = MixCallback;
    wanted.userdata = &mixer;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware wants.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return std::make_unique<DeviceOutput>(device);
}

}  // namespace platform::audio
