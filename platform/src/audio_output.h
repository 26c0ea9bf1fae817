// Where mixed sound goes: the SDL audio device, or the silent sink that only keeps
// time. Both drive the same Mixer, so playback state means the same in either.
#pragma once

#include "audio_mixer.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::audio {

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Brings the mixer up to the present before a sound operation looks at it.
    virtual void Sync() = 0;
};

// Null, with the reason in error, when no device opens.
std::unique_ptr<AudioOutput> OpenDeviceOutput(Mixer& mixer, std::string& error);

// Advances the mixer by the time that the clock (in milliseconds) says has passed.
std::unique_ptr<AudioOutput> OpenSilentOutput(Mixer& mixer, std::function<int()> clockMilliseconds);

}  // namespace platform::audio
