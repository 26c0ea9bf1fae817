#include "audio/convert.h"

#include <SDL_version.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <numeric>
#include <utility>

namespace platform::audio {

namespace {

bool IsOutputFormat(SDL_AudioFormat format, int channels, int rate) {
    return format == AUDIO_S16SYS && channels == OutputChannels && rate == OutputRate;
}

// 1 MiB of samples: a whole number of frames.
constexpr std::size_t BlockSamples = std::size_t{1} << 19;

// SDL 2's stream resamples each piece it is handed as if the piece began on an output
// frame, and makes only the whole output frames the piece covers: the fraction left at a
// piece's end is lost, and everything after it is shifted. Pieces of a whole number of
// `rate / gcd(rate, 44100)` source frames leave no fraction. The stream keeps back the
// reach of its filter from the first piece, and gathers pieces shorter than that reach
// into ones of its length. The reach spans 512 frames of the lower of the two rates,
// rounded up to whole source frames. All of this is how SDL 2.26's resampler works;
// another SDL may cut otherwise, so a build against one stops here, and a program that
// finds one loaded in its place says so.
constexpr int ResamplerMajor = 2;
constexpr int ResamplerMinor = 26;
static_assert(SDL_MAJOR_VERSION == ResamplerMajor && SDL_MINOR_VERSION == ResamplerMinor,
              "the sound converter's pieces follow SDL 2.26's resampler: check ResamplerHoldBack against this SDL");

void SayIfAnotherResampler() {
    static std::once_flag said;
    std::call_once(said, [] {
        SDL_version loaded{};
        SDL_GetVersion(&loaded);
        if (loaded.major != ResamplerMajor || loaded.minor != ResamplerMinor) {
            std::fprintf(stderr,
                         "murukuno: SDL %d.%d.%d is loaded, but the sound converter follows SDL %d.%d's resampler; "
                         "sounds not at %d Hz may be cut unevenly\n",
                         loaded.major, loaded.minor, loaded.patch, ResamplerMajor, ResamplerMinor, OutputRate);
        }
    });
}

std::size_t ResamplerHoldBack(int rate) {
    constexpr std::size_t ReachAtLowerRate = 512;
    if (rate == OutputRate) {
        return 0;
    }
    SayIfAnotherResampler();
    if (rate < OutputRate) {
        return ReachAtLowerRate;
    }
    return (ReachAtLowerRate * static_cast<std::size_t>(rate) + OutputRate - 1) / OutputRate;
}

}  // namespace

PcmBuilder::PcmBuilder(SoundMemoryShare& memory) : memory_(memory) {}

PcmBuilder::~PcmBuilder() { UnmapSamples(samples_, capacity_); }

std::span<std::int16_t> PcmBuilder::Room(std::size_t wanted) {
    if (size_ == capacity_) {
        std::int16_t* grown = samples_ == nullptr ? MapSamples(BlockSamples)
                                                  : RemapSamples(samples_, capacity_, capacity_ + BlockSamples);
        if (grown == nullptr) {
            memory_.MarkMachineShort();
            return {};
        }
        samples_ = grown;
        capacity_ += BlockSamples;
    }
    // The share follows what is handed out to be written, not the mapping, which is only
    // address space until written.
    const std::size_t room =
        std::max(std::min(wanted, capacity_ - size_) / OutputChannels * OutputChannels, std::size_t{OutputChannels});
    if (!memory_.GrowTo((size_ + room) * sizeof(std::int16_t))) {
        return {};
    }
    return {samples_ + size_, room};
}

bool PcmBuilder::Append(const std::int16_t* samples, std::size_t count) {
    while (count > 0) {
        const std::span<std::int16_t> room = Room(count);
        if (room.empty()) {
            return false;
        }
        const std::size_t part = std::min(room.size(), count);
        std::memcpy(room.data(), samples, part * sizeof(std::int16_t));
        Commit(part);
        samples += part;
        count -= part;
    }
    return true;
}

bool PcmBuilder::Resize(std::size_t size) {
    if (size <= size_) {
        size_ = size;
        return true;
    }
    while (size_ < size) {
        const std::span<std::int16_t> room = Room(size - size_);
        if (room.empty()) {
            return false;
        }
        const std::size_t part = std::min(room.size(), size - size_);
        std::fill_n(room.data(), part, std::int16_t{0});
        Commit(part);
    }
    return true;
}

std::optional<PcmSound> PcmBuilder::Build() {
    if (!memory_.SetTo(size_ * sizeof(std::int16_t))) {
        return std::nullopt;
    }
    PcmSamples samples;
    if (size_ > 0) {
        // Cut to the pages the samples fill: the adopting allocator gives back exactly that.
        std::int16_t* kept = RemapSamples(samples_, capacity_, size_);
        if (kept == nullptr) {
            memory_.MarkMachineShort();
            return std::nullopt;
        }
        samples_ = nullptr;
        capacity_ = 0;
        samples = PcmSamples(SampleAllocator::Adopting(kept, size_));
        samples.resize(size_);
    }
    size_ = 0;
    PcmSound sound{std::move(samples), std::move(memory_)};
    sound.memory.StopWhen(nullptr);
    return sound;
}

void PcmConverter::PrepareForThreads() {
    static std::once_flag prepared;
    std::call_once(prepared, [] {
        SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_S16SYS, 1, 22050, AUDIO_S16SYS, OutputChannels, OutputRate);
        if (stream != nullptr) {
            SDL_FreeAudioStream(stream);
        }
    });
}

std::unique_ptr<PcmConverter> PcmConverter::Create(SDL_AudioFormat sourceFormat, int channels, int rate,
                                                   PcmBuilder& output, std::uint64_t pieceOutputFrames) {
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
    Pieces pieces{};
    pieces.heldBackFrames = ResamplerHoldBack(rate);
    pieces.stepFrames = static_cast<std::size_t>(rate / std::gcd(rate, OutputRate));
    const std::size_t stepsInReach = (pieces.heldBackFrames + pieces.stepFrames - 1) / pieces.stepFrames;
    pieces.minFrames = std::max<std::size_t>(1, stepsInReach) * pieces.stepFrames;
    const auto wanted = static_cast<std::size_t>(pieceOutputFrames * static_cast<std::uint64_t>(rate) / OutputRate);
    pieces.maxFrames = std::max(pieces.minFrames, wanted / pieces.stepFrames * pieces.stepFrames);
    return std::unique_ptr<PcmConverter>(new PcmConverter(stream, frameBytes, rate, silenceByte, pieces, output));
}

PcmConverter::PcmConverter(SDL_AudioStream* stream, std::size_t sourceFrameBytes, int sourceRate,
                           std::uint8_t silenceByte, const Pieces& pieces, PcmBuilder& output)
    : stream_(stream),
      sourceFrameBytes_(sourceFrameBytes),
      sourceRate_(sourceRate),
      silenceByte_(silenceByte),
      pieces_(pieces),
      output_(output),
      outputStart_(output.Size()) {}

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
    if (outputStart_ / OutputChannels + OutputFramesOf(frames, sourceRate_) > MaxSoundFrames) {
        tooLong_ = true;
        return false;
    }
    sourceFrames_ = frames;
    if (stream_ == nullptr) {
        return output_.Append(static_cast<const std::int16_t*>(data), bytes / sizeof(std::int16_t));
    }
    return PutToStream(data, bytes);
}

// Hands SDL only pieces that end where an output frame begins; the frames after the last
// such end wait for the next Put.
bool PcmConverter::PutToStream(const void* data, std::size_t bytes) {
    const auto* in = static_cast<const std::uint8_t*>(data);
    std::size_t frames = bytes / sourceFrameBytes_;
    if (!waiting_.empty()) {
        const std::size_t waitingFrames = waiting_.size() / sourceFrameBytes_;
        const std::size_t taken = std::min(frames, ShortestPiece() - waitingFrames);
        waiting_.insert(waiting_.end(), in, in + taken * sourceFrameBytes_);
        in += taken * sourceFrameBytes_;
        frames -= taken;
        if (waitingFrames + taken < ShortestPiece()) {
            return true;
        }
        if (!PutPiece(waiting_.data(), waitingFrames + taken)) {
            return false;
        }
        waiting_.clear();
    }
    while (frames >= ShortestPiece()) {
        const std::size_t piece = LongestPieceWithin(frames);
        if (!PutPiece(in, piece)) {
            return false;
        }
        in += piece * sourceFrameBytes_;
        frames -= piece;
    }
    waiting_.assign(in, in + frames * sourceFrameBytes_);
    return true;
}

bool PcmConverter::PutPiece(const std::uint8_t* data, std::size_t frames) {
    started_ = true;
    return SDL_AudioStreamPut(stream_, data, static_cast<int>(frames * sourceFrameBytes_)) == 0 && Drain();
}

std::size_t PcmConverter::ShortestPiece() const {
    return started_ ? pieces_.minFrames : std::max<std::size_t>(1, pieces_.heldBackFrames);
}

std::size_t PcmConverter::LongestPieceWithin(std::size_t frames) const {
    const std::size_t heldBack = started_ ? 0 : pieces_.heldBackFrames;
    const std::size_t limit = std::min(frames, heldBack + pieces_.maxFrames);
    return heldBack + (limit - heldBack) / pieces_.stepFrames * pieces_.stepFrames;
}

bool PcmConverter::Finish() {
    if (stream_ == nullptr) {
        return true;
    }
    // SDL's resampler keeps back the last few hundred source frames even when flushed.
    // Push silence after the sound to get them out, then cut the result to the length
    // that the sound has at the output rate. What still waits lies past the sound's end,
    // beyond the filter's reach: how SDL cuts it up no longer matters.
    const std::vector<std::uint8_t> silence(sourceFrameBytes_ * static_cast<std::size_t>(sourceRate_ / 10 + 2048),
                                            silenceByte_);
    if (!PutToStream(silence.data(), silence.size())) {
        return false;
    }
    if (!waiting_.empty() && !PutPiece(waiting_.data(), waiting_.size() / sourceFrameBytes_)) {
        return false;
    }
    waiting_.clear();
    if (SDL_AudioStreamFlush(stream_) != 0 || !Drain()) {
        return false;
    }
    return output_.Resize(outputStart_ +
                          static_cast<std::size_t>(OutputFramesOf(sourceFrames_, sourceRate_)) * OutputChannels);
}

bool PcmConverter::Drain() {
    for (;;) {
        const int available = SDL_AudioStreamAvailable(stream_);
        if (available <= 0) {
            return available == 0;
        }
        const std::span<std::int16_t> room = output_.Room(static_cast<std::size_t>(available) / sizeof(std::int16_t));
        if (room.empty()) {
            return false;
        }
        const int got = SDL_AudioStreamGet(stream_, room.data(), static_cast<int>(room.size_bytes()));
        if (got <= 0) {
            return false;
        }
        output_.Commit(static_cast<std::size_t>(got) / sizeof(std::int16_t));
    }
}

}  // namespace platform::audio
