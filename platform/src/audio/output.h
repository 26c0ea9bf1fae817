// Where mixed sound goes: the SDL audio device, the silent sink that only keeps time,
// or the headless capture file. All drive the same Mixer, so playback state means the
// same in each.
#pragma once

#include "audio/mixer.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace platform::audio {

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Brings the mixer up to the present before a sound operation looks at it.
    virtual void Sync() = 0;
    // Called once for every pass of the game's main loop.
    virtual void EndPass() {}
    // Whether some of the mix could not be delivered so far.
    virtual bool Failed() const { return false; }
    // Completes the output; false when it failed, now or before.
    virtual bool Close() { return !Failed(); }
};

// Frames of one main-loop pass (20 ms).
inline constexpr std::size_t PassFrames = OutputRate / 50;

// Null, with the reason in error, when no device opens.
std::unique_ptr<AudioOutput> OpenDeviceOutput(Mixer& mixer, std::string& error);

// Advances the mixer by the time that the clock (in milliseconds) says has passed.
std::unique_ptr<AudioOutput> OpenSilentOutput(Mixer& mixer, std::function<int()> clockMilliseconds);

// Writes PassFrames mixed frames to a 16-bit stereo WAV file at every pass; the file is
// complete once the output is destroyed. One that could not be written whole is removed
// when this run created it (and it is still at its name), otherwise said to be incomplete.
// Null, with the reason in error, when the file cannot be written.
std::unique_ptr<AudioOutput> OpenCaptureOutput(Mixer& mixer, const std::filesystem::path& file, std::string& error);

}  // namespace platform::audio
