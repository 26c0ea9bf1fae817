// Sound-file decoders. Each takes the whole file in memory and gives the sound in the
// output format, or nothing when the bytes are not a sound it can read in full.
#pragma once

#include "audio/format.h"

#include <cstdint>
#include <optional>
#include <span>

namespace platform::audio {

enum class SoundKind { Unknown, Wav, Vorbis, Mp3 };

// By the file's signature: RIFF/WAVE, Ogg, or MPEG audio (with or without an ID3v2 tag).
SoundKind DetectSoundKind(std::span<const std::uint8_t> file);

// Decodes with the decoder that DetectSoundKind chooses.
std::optional<PcmSound> DecodeSound(std::span<const std::uint8_t> file);

std::optional<PcmSound> DecodeWav(std::span<const std::uint8_t> file);
std::optional<PcmSound> DecodeVorbis(std::span<const std::uint8_t> file);
std::optional<PcmSound> DecodeMp3(std::span<const std::uint8_t> file);

}  // namespace platform::audio
