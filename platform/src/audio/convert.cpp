#include "audio/convert.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

namespace platform::audio {

namespace {

bool IsOutputFormat(SDL_AudioFormat format, int channels, int rate) {
    return format == AUDIO_S16SYS && channels == OutputChannels && rate == OutputRate;
}

// 1 MiB of samples: a whole number of frames.
constexpr std::size_t BlockSamples = std::size_t{1} << 19;
constexpr std::size_t BlockBytes = BlockSamples * sizeof(std::int16_t);

// What one piece handed to SDL's resampler may become at the output rate: SDL converts
// each piece whole in buffers of its own, so an 8-bit 4 kHz piece grows 44-fold there.
constexpr std::uint64_t PieceOutputFrames = std::uint64_t{1} << 18;

}  // namespace

// Mapped on its own rather than taken from the heap: unmapping gives the memory back to
// the system at once, where a freed heap block would stay with the process.
class PcmBuilder::Block {
public:
    Block() {
        void* memory = ::mmap(nullptr, BlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            throw std::bad_alloc();
        }
        samples_ = static_cast<std::int16_t*>(memory);
    }
    ~Block() {
        if (samples_ != nullptr) {
            ::munmap(samples_, BlockBytes);
        }
    }
    Block(Block&& other) noexcept : samples_(std::exchange(other.samples_, nullptr)) {}
    Block& operator=(Block&& other) noexcept {
        std::swap(samples_, other.samples_);
        return *this;
    }

    std::int16_t* Samples() const { return samples_; }

private:
    std::int16_t* samples_ = nullptr;
};

PcmBuilder::PcmBuilder(SoundMemoryShare& memory) : memory_(memory) {}

PcmBuilder::~PcmBuilder() = default;

std::span<std::int16_t> PcmBuilder::Room(std::size_t wanted) {
    if (size_ == blocks_.size() * BlockSamples) {
        try {
            blocks_.emplace_back();
        } catch (const std::bad_alloc&) {
            memory_.MarkRefused();
            return {};
        }
    }
    // The share follows what is handed out to be written, not the blocks, which are only
    // address space until written.
    const std::size_t offset = size_ % BlockSamples;
    const std::size_t room = std::max(std::min(wanted, BlockSamples - offset) / OutputChannels * OutputChannels,
                                      std::size_t{OutputChannels});
    if (!memory_.GrowTo((size_ + room) * sizeof(std::int16_t))) {
        return {};
    }
    return {blocks_[size_ / BlockSamples].Samples() + offset, room};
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
        blocks_.resize((size_ + BlockSamples - 1) / BlockSamples);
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
    PcmSound sound;
    if (!memory_.SetTo(size_ * sizeof(std::int16_t))) {
        return std::nullopt;
    }
    try {
        sound.samples.reserve(size_);
    } catch (const std::bad_alloc&) {
        memory_.MarkRefused();
        return std::nullopt;
    }
    std::size_t left = size_;
    for (Block& block : blocks_) {
        const std::size_t part = std::min(left, BlockSamples);
        sound.samples.insert(sound.samples.end(), block.Samples(), block.Samples() + part);
        left -= part;
        block = Block{};
    }
    blocks_.clear();
    size_ = 0;
    sound.memory = std::move(memory_);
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
                                                   PcmBuilder& output) {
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
                           std::uint8_t silenceByte, PcmBuilder& output)
    : stream_(stream),
      sourceFrameBytes_(sourceFrameBytes),
      sourceRate_(sourceRate),
      silenceByte_(silenceByte),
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
    if (outputStart_ / OutputChannels + OutputFramesOf(frames) > MaxSoundFrames) {
        tooLong_ = true;
        return false;
    }
    sourceFrames_ = frames;
    if (stream_ == nullptr) {
        return output_.Append(static_cast<const std::int16_t*>(data), bytes / sizeof(std::int16_t));
    }
    return PutToStream(data, bytes);
}

bool PcmConverter::PutToStream(const void* data, std::size_t bytes) {
    const std::uint64_t pieceFrames =
        std::max<std::uint64_t>(1, PieceOutputFrames * static_cast<std::uint64_t>(sourceRate_) / OutputRate);
    const std::size_t piece = static_cast<std::size_t>(pieceFrames) * sourceFrameBytes_;
    const auto* bytesIn = static_cast<const std::uint8_t*>(data);
    while (bytes > 0) {
        const std::size_t part = bytes < piece ? bytes : piece;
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
    return output_.Resize(outputStart_ + static_cast<std::size_t>(OutputFramesOf(sourceFrames_)) * OutputChannels);
}

std::uint64_t PcmConverter::OutputFramesOf(std::uint64_t sourceFrames) const {
    const auto rate = static_cast<std::uint64_t>(sourceRate_);
    return (sourceFrames * OutputRate + rate / 2) / rate;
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
