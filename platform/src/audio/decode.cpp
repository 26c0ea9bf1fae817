/*
 * Reads up to twelve bytes, picks a decoder by their signature, rewinds the input and lets that
 * decoder build the sound from the start, then gives any failure a single reason. The span
 * overloads wrap the bytes in a MemoryInput and take the same path; the last one adds a fresh
 * SoundMemoryShare and asks for no reason.
 */
#include "audio/decode.h"

#include <cstring>

namespace platform::audio {

namespace {

// A file shorter than offset plus the tag never matches, so nothing is read past its end; "WAVE"
// at 8 needs all twelve signature bytes.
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

std::optional<PcmSound> DecodeSound(SoundInput& file, SoundMemoryShare& memory, SoundLoadResult* failure) {
    std::uint8_t signature[12] = {};
    // A short file gives fewer than twelve bytes, and DetectSoundKind sees only those.
    const std::size_t got = file.Read(signature, sizeof signature);
    SoundLoadResult why = SoundLoadResult::Loaded;
    std::optional<PcmSound> sound;
    // The signature read moved the position and each decoder expects the start, so a failed rewind
    // decodes nothing and falls through to the reasons below.
    if (file.Seek(0, SEEK_SET)) {
        switch (DetectSoundKind({signature, got})) {
        case SoundKind::Wav:
            sound = DecodeWav(file, memory, &why);
            break;
        case SoundKind::Vorbis:
            sound = DecodeVorbis(file, memory, &why);
            break;
        case SoundKind::Mp3:
            sound = DecodeMp3(file, memory, &why);
            break;
        case SoundKind::Unknown:
            break;
        }
    }
    // A decoder's own reason counts only when memory was not short; a file no decoder took, or one
    // that failed without a reason, becomes NotSound.
    if (!sound && failure != nullptr) {
        // Memory that ran out stopped the decoder wherever it was, whatever it then said.
        *failure = memory.MachineShort()            ? SoundLoadResult::MachineTooSmall
                   : memory.Refused()               ? SoundLoadResult::TooMuchMemory
                   : why != SoundLoadResult::Loaded ? why
                                                    : SoundLoadResult::NotSound;
    }
    return sound;
}

std::optional<PcmSound> DecodeSound(std::span<const std::uint8_t> file, SoundMemoryShare& memory,
                                    SoundLoadResult* failure) {
    MemoryInput input(file);
    return DecodeSound(input, memory, failure);
}

std::optional<PcmSound> DecodeSound(std::span<const std::uint8_t> file) {
    SoundMemoryShare unbounded;
    return DecodeSound(file, unbounded);
}

}  // namespace platform::audio
