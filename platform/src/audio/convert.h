// Turns decoded samples of any rate, channel count and sample type into the output
// format, piece by piece as a decoder produces them.
#pragma once

#include <SDL_audio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::audio {

class PcmConverter {
public:
    // Null when SDL cannot convert from this format, or when the rate or the channel count
    // lies outside what the kit plays (audio/format.h).
    static std::unique_ptr<PcmConverter> Create(SDL_AudioFormat sourceFormat, int channels, int rate,
                                                std::vector<std::int16_t>& output);
    ~PcmConverter();
    PcmConverter(const PcmConverter&) = delete;
    PcmConverter& operator=(const PcmConverter&) = delete;

    // Whole source frames only; a ragged tail is the caller's fault. false on failure, and
    // when the sound would grow longer than MaxSoundFrames.
    bool Put(const void* data, std::size_t bytes);
    // Drains what the resampler still holds. Call once, after the last Put.
    bool Finish();

private:
    PcmConverter(SDL_AudioStream* stream, std::size_t sourceFrameBytes, int sourceRate, std::uint8_t silenceByte,
                 std::vector<std::int16_t>& output);
    bool PutToStream(const void* data, std::size_t bytes);
    bool Drain();
    std::uint64_t OutputFramesOf(std::uint64_t sourceFrames) const;

    SDL_AudioStream* stream_;  // null when the source already is in the output format
    std::size_t sourceFrameBytes_;
    int sourceRate_;
    std::uint8_t silenceByte_;
    std::uint64_t sourceFrames_ = 0;
    std::vector<std::int16_t>& output_;
    std::size_t outputStart_;
};

}  // namespace platform::audio
