#include "audio/decode.h"

#include <cstring>

namespace platform::audio {

namespace {

bool StartsWith(std::span<const std::uint8_t> file, const char* tag, std::size_t offset = 0) {
    const std::size_t length = std::strlen(tag);
    return file.size() >= offset + length && std::memcmp(file.data() + offset, tag, length) == 0;
}

// An MPEG audio frame header begins with eleven set bits, and its layer bits are never 00.
bool StartsWithMpegFrame(std::span<const std::uint8_t> file) {
    return file.size() >= 4 && file[0] == 0xFF && (file[1] & 0xE0) == 0xE0 && (file[1] & 0x06) != 0;
}

}  // namespace

SoundKind DetectSoundKind(std::span<const std::uint8_t> file) {
    if (StartsWith(file, "RIFF") && StartsWith(file, "WAVE", 8)) {
        return SoundKind::Wav;
    }
    if (StartsWith(file, "OggS")) {
        return SoundKind::Vorbis;
    }
    if (StartsWith(file, "ID3") || StartsWithMpegFrame(file)) {
        return SoundKind::Mp3;
    }
    return SoundKind::Unknown;
}

std::optional<PcmSound> DecodeSound(SoundInput& file, SoundMemoryShare& memory) {
    std::uint8_t signature[12] = {};
    const std::size_t got = file.Read(signature, sizeof signature);
    if (!file.Seek(0, SEEK_SET)) {
        return std::nullopt;
    }
    switch (DetectSoundKind({signature, got})) {
    case SoundKind::Wav:
        return DecodeWav(file, memory);
    case SoundKind::Vorbis:
        return DecodeVorbis(file, memory);
    case SoundKind::Mp3:
        return DecodeMp3(file, memory);
    case SoundKind::Unknown:
        break;
    }
    return std::nullopt;
}

std::optional<PcmSound> DecodeSound(std::span<const std::uint8_t> file, SoundMemoryShare& memory) {
    MemoryInput input(file);
    return DecodeSound(input, memory);
}

std::optional<PcmSound> DecodeSound(std::span<const std::uint8_t> file) {
    SoundMemoryShare unbounded;
    return DecodeSound(file, unbounded);
}

}  // namespace platform::audio
