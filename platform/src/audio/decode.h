// Sound-file decoders. Each reads the file a piece at a time from its input and gives the
// sound in the output format, or nothing when the bytes are not a sound it can read in full.
#pragma once

#include "audio/format.h"
#include "audio/sound_input.h"
#include "audio/sound_memory.h"
#include "platform/sound_batch.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace platform::audio {

enum class SoundKind { Unknown, Wav, Vorbis, Mp3 };

// By the file's signature: RIFF/WAVE, Ogg, or MPEG audio (with or without an ID3v2 tag).
SoundKind DetectSoundKind(std::span<const std::uint8_t> file);

// Decodes with the decoder that DetectSoundKind chooses. The sound's memory is taken
// from `memory` as it grows and goes with the sound; when it is refused the decode fails
// and memory.Refused() tells so. When it fails, *failure (when given) says why:
// TooMuchMemory or MachineTooSmall, TooLong, UnsupportedFormat, or NotSound for
// anything else.
std::optional<PcmSound> DecodeSound(SoundInput& file, SoundMemoryShare& memory, SoundLoadResult* failure = nullptr);
std::optional<PcmSound> DecodeSound(std::span<const std::uint8_t> file, SoundMemoryShare& memory,
                                    SoundLoadResult* failure = nullptr);
// The same without a bound beyond the decoders' own.
std::optional<PcmSound> DecodeSound(std::span<const std::uint8_t> file);

// The length in samples of the output format that a WAV file's header gives its sound,
// exactly as the decoder will make it; 0 for any other file or a WAV it would refuse.
// Leaves the input's position anywhere.
std::size_t WavOutputSamples(SoundInput& file);
std::size_t WavOutputSamples(std::span<const std::uint8_t> file);

// Each reads from the input's start, and sets *failure (when given) where it refuses for a
// reason of its own, a length or a format past what the kit plays; DecodeSound gives every
// other failure its reason.
std::optional<PcmSound> DecodeWav(SoundInput& file, SoundMemoryShare& memory, SoundLoadResult* failure = nullptr);
std::optional<PcmSound> DecodeVorbis(SoundInput& file, SoundMemoryShare& memory, SoundLoadResult* failure = nullptr);
std::optional<PcmSound> DecodeMp3(SoundInput& file, SoundMemoryShare& memory, SoundLoadResult* failure = nullptr);

// What a decoder returns where it refuses a file for `reason`.
inline std::nullopt_t Refuse(SoundLoadResult* failure, SoundLoadResult reason) {
    if (failure != nullptr) {
        *failure = reason;
    }
    return std::nullopt;
}

}  // namespace platform::audio
