#include "audio/convert.h"

#include "audio/format.h"

#include <algorithm>
#include <cstring>

namespace platform::audio {

namespace {

bool IsOutputFormat(SDL_AudioFormat format, int channels, int rate) {
    return format == AUDIO_S16SYS && channels == OutputChannels && rate == OutputRate;
}

constexpr std::size_t MaxSoundSamples = static_cast<std::size_t>(MaxSoundFrames) * OutputChannels;

// Makes room for newSize samples, doubling as a vector would but never past the longest
// sound, so that a sound near the limit does not briefly hold twice its size.
void GrowTo(std::vector<std::int16_t>& output, std::size_t newSize) {
    if (newSize > output.capacity()) {
        output.reserve(std::max(newSize, std::min(output.capacity() * 2, MaxSoundSamples)));
    }
    output.resize(newSize);
}

}  // namespace

std::unique_ptr<PcmConverter> PcmConverter::Create(SDL_AudioFormat sourceFormat, int channels, int rate,
                                                   std::vector<std::int16_t>& output) {
    if (channels < 1 || channels > MaxSourceChannels || rate < MinSourceRate || rate > MaxSourceRate) {
        return nullptr;
    }
    SDL_AudioStream* stream = nullptr;
    if (!IsOutputFormat(sourceFormat, channels, rate)) {
        stream = SDL_NewAudioStream(sourceFormat, static_cast<Uint8>(channels), rate, AUDIO_S16SYS,
                                    static_cast<Uint8>(OutputChannels), OutputRate);
        if (stream == nullptr) {
            return nullptr;
        }
    }
    const std::uint8_t silenceByte = sourceFormat == AUDIO_U8 ? 0x80 : 0x00;
    const std::size_t frameBytes = SDL_AUDIO_BITSIZE(sourceFormat) / 8U * static_cast<std::size_t>(channels);
    return std::unique_ptr<PcmConverter>(new PcmConverter(stream, frameBytes, rate, silenceByte, output));
}

PcmConverter::PcmConverter(SDL_AudioStream* stream, std::size_t sourceFrameBytes, int sourceRate,
                           std::uint8_t silenceByte, std::vector<std::int16_t>& output)
    : stream_(stream),
      sourceFrameBytes_(sourceFrameBytes),
      sourceRate_(sourceRate),
      silenceByte_(silenceByte),
      output_(output),
      outputStart_(output.size()) {}

PcmConverter::~PcmConverter() {
    if (stream_ != nullptr) {
        SDL_FreeAudioStream(stream_);
    }
}

bool PcmConverter::Put(const void* data, std::size_t bytes) {
    if (bytes == 0) {
        return true;
    }
    // Refused before SDL buffers any of it: what the sound will be at the output rate.
    const std::uint64_t frames = sourceFrames_ + bytes / sourceFrameBytes_;
    if (outputStart_ / OutputChannels + OutputFramesOf(frames) > MaxSoundFrames) {
        return false;
    }
    sourceFrames_ = frames;
    if (stream_ == nullptr) {
        const std::size_t oldSize = output_.size();
        GrowTo(output_, oldSize + bytes / sizeof(std::int16_t));
        std::memcpy(output_.data() + oldSize, data, bytes / sizeof(std::int16_t) * sizeof(std::int16_t));
        return true;
    }
    return PutToStream(data, bytes);
}

bool PcmConverter::PutToStream(const void* data, std::size_t bytes) {
    // SDL takes an int count and whole frames; feed huge buffers in slices.
    const std::size_t slice = (std::size_t{1} << 24) / sourceFrameBytes_ * sourceFrameBytes_;
    const auto* bytesIn = static_cast<const std::uint8_t*>(data);
    while (bytes > 0) {
        const std::size_t part = bytes < slice ? bytes : slice;
        if (SDL_AudioStreamPut(stream_, bytesIn, static_cast<int>(part)) != 0 || !Drain()) {
            return false;
        }
        bytesIn += part;
        bytes -= part;
    }
    return true;
}

bool PcmConverter::Finish() {
    if (stream_ == nullptr) {
        return true;
    }
    // SDL's resampler keeps back the last few hundred source frames even when flushed.
    // Push silence after the sound to get them out, then cut the result to the length
    // that the sound has at the output rate.
    const std::vector<std::uint8_t> silence(sourceFrameBytes_ * static_cast<std::size_t>(sourceRate_ / 10 + 2048),
                                            silenceByte_);
    if (!PutToStream(silence.data(), silence.size()) || SDL_AudioStreamFlush(stream_) != 0 || !Drain()) {
        return false;
    }
    output_.resize(outputStart_ + static_cast<std::size_t>(OutputFramesOf(sourceFrames_)) * OutputChannels);
    return true;
}

std::uint64_t PcmConverter::OutputFramesOf(std::uint64_t sourceFrames) const {
    const auto rate = static_cast<std::uint64_t>(sourceRate_);
    return (sourceFrames * OutputRate + rate / 2) / rate;
}

bool PcmConverter::Drain() {
    const int available = SDL_AudioStreamAvailable(stream_);
    if (available <= 0) {
        return available == 0;
    }
    const std::size_t oldSize = output_.size();
    GrowTo(output_, oldSize + static_cast<std::size_t>(available) / sizeof(std::int16_t));
    const int got = SDL_AudioStreamGet(stream_, output_.data() + oldSize, available);
    if (got < 0) {
        output_.resize(oldSize);
        return false;
    }
    output_.resize(oldSize + static_cast<std::size_t>(got) / sizeof(std::int16_t));
    return true;
}

}  // namespace platform::audio
