// The one format in which every sound is kept once decoded, and in which the mixer
// writes to the audio device: 44100 Hz, two interleaved channels, signed 16-bit.
// 44100 Hz because the music (MP3) comes at that rate, so the longest decodes need no
// resampling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::audio {

inline constexpr int OutputRate = 44100;
inline constexpr int OutputChannels = 2;

struct PcmSound {
    std::vector<std::int16_t> samples;  // left, right, left, right, ...

    std::size_t FrameCount() const { return samples.size() / OutputChannels; }
};

}  // namespace platform::audio
