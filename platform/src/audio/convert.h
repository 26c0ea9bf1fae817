// Turns decoded samples of any rate, channel count and sample type into the output
// format, piece by piece as a decoder produces them, and gathers them into one sound.
#pragma once

#include "audio/format.h"
#include "audio/sound_memory.h"

#include <SDL_audio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace platform::audio {

// The samples of one sound while its length is still unknown: held in one mapping of its
// own that grows a block at a time, in place or moved by the page tables, and that becomes
// the finished sound's samples as it stands. So a sound costs its own size and at most one
// block more, in memory and in address space, however long it grows (a growing vector, or a
// copy at the end, would briefly hold it twice).
class PcmBuilder {
public:
    // Every block is taken from `memory` first; the share goes with the built sound.
    explicit PcmBuilder(SoundMemoryShare& memory);
    ~PcmBuilder();
    PcmBuilder(const PcmBuilder&) = delete;
    PcmBuilder& operator=(const PcmBuilder&) = delete;

    std::size_t Size() const { return size_; }
    // Room for up to `wanted` more samples at the end, a whole number of frames and at
    // least one; empty when memory refuses another block.
    std::span<std::int16_t> Room(std::size_t wanted);
    void Commit(std::size_t count) { size_ += count; }
    bool Append(const std::int16_t* samples, std::size_t count);
    // Cuts the sound to `size` samples, or pads it with silence up to that size.
    bool Resize(std::size_t size);
    // The finished sound; empty when memory refused it. The builder is spent.
    std::optional<PcmSound> Build();

private:
    SoundMemoryShare& memory_;
    std::int16_t* samples_ = nullptr;
    std::size_t capacity_ = 0;  // samples mapped
    std::size_t size_ = 0;
};

// Converts a sound given in pieces of any size to the samples that one conversion of the
// whole sound would give.
class PcmConverter {
public:
    static constexpr std::uint64_t DefaultPieceOutputFrames = std::uint64_t{1} << 18;

    // Null when SDL cannot convert from this format, or when the rate or the channel count
    // lies outside what the kit plays (audio/format.h). SDL converts each piece it is handed
    // whole, in buffers of its own: `pieceOutputFrames` bounds what one piece may become at
    // the output rate (an 8-bit 4 kHz piece grows 44-fold there).
    static std::unique_ptr<PcmConverter> Create(SDL_AudioFormat sourceFormat, int channels, int rate,
                                                PcmBuilder& output,
                                                std::uint64_t pieceOutputFrames = DefaultPieceOutputFrames);
    ~PcmConverter();
    PcmConverter(const PcmConverter&) = delete;
    PcmConverter& operator=(const PcmConverter&) = delete;

    // Whole source frames only; a ragged tail is the caller's fault. false on failure, and
    // when the sound would grow longer than MaxSoundFrames.
    bool Put(const void* data, std::size_t bytes);
    // Put refused the sound for passing MaxSoundFrames.
    bool TooLong() const { return tooLong_; }
    // Drains what the resampler still holds. Call once, after the last Put.
    bool Finish();

    // SDL builds some of its conversion tables on first use: once on one thread before
    // converters run side by side on several.
    static void PrepareForThreads();

private:
    struct Pieces {
        std::size_t heldBackFrames;  // source frames SDL keeps back from the first piece
        std::size_t stepFrames;      // the fewest source frames that make whole output frames
        std::size_t minFrames;       // the shortest piece after the first
        std::size_t maxFrames;       // the longest piece after the first
    };

    PcmConverter(SDL_AudioStream* stream, std::size_t sourceFrameBytes, int sourceRate, std::uint8_t silenceByte,
                 const Pieces& pieces, PcmBuilder& output);
    bool PutToStream(const void* data, std::size_t bytes);
    bool PutPiece(const std::uint8_t* data, std::size_t frames);
    std::size_t ShortestPiece() const;
    std::size_t LongestPieceWithin(std::size_t frames) const;
    bool Drain();

    SDL_AudioStream* stream_;  // null when the source already is in the output format
    std::size_t sourceFrameBytes_;
    int sourceRate_;
    std::uint8_t silenceByte_;
    Pieces pieces_;
    bool started_ = false;               // SDL has been handed its first piece
    std::vector<std::uint8_t> waiting_;  // source frames too few yet for a piece of their own
    std::uint64_t sourceFrames_ = 0;
    bool tooLong_ = false;
    PcmBuilder& output_;
    std::size_t outputStart_;
};

}  // namespace platform::audio
