// The one format in which every sound is kept once decoded, and in which the mixer
// writes to the audio device: 44100 Hz, two interleaved channels, signed 16-bit.
// 44100 Hz because the music (MP3) comes at that rate, so the longest decodes need no
// resampling.
#pragma once

#include "audio/sample_allocator.h"
#include "audio/sound_memory.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::audio {

inline constexpr int OutputRate = 44100;
inline constexpr int OutputChannels = 2;

// What a sound file may ask of the decoders, checked before anything is built for it: far
// beyond any sound the kit plays, far below what would exhaust memory. A file outside
// these bounds is refused like one that does not decode.
inline constexpr int MinSourceRate = 1000;
inline constexpr int MaxSourceRate = 384000;
inline constexpr int MaxSourceChannels = 2;
inline constexpr std::uint64_t MaxSoundFrames = std::uint64_t{OutputRate} * 60 * 10;  // ten minutes, 106 MB

// The length at the output rate of `sourceFrames` frames at `sourceRate`: what the converter
// makes of them, and what a header's length is checked against before any is converted.
constexpr std::uint64_t OutputFramesOf(std::uint64_t sourceFrames, int sourceRate) {
    const auto rate = static_cast<std::uint64_t>(sourceRate);
    return (sourceFrames * OutputRate + rate / 2) / rate;
}

using PcmSamples = std::vector<std::int16_t, SampleAllocator>;

struct PcmSound {
    PcmSamples samples;       // left, right, left, right, ...
    SoundMemoryShare memory;  // what the samples hold of the sounds' memory

    std::size_t FrameCount() const { return samples.size() / OutputChannels; }
};

}  // namespace platform::audio
