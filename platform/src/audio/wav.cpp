// Our own RIFF/WAVE reader: integer PCM of 8, 16, 24 or 32 bits and IEEE float of 32 or
// 64 bits, one or two channels, any rate the kit plays, chunks in any order. Every length is checked
// against the bytes at hand before it is used.
#include "audio/convert.h"
#include "audio/decode.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform::audio {

namespace {

constexpr std::uint16_t FormatPcm = 0x0001;
constexpr std::uint16_t FormatFloat = 0x0003;
constexpr std::uint16_t FormatExtensible = 0xFFFE;

std::uint16_t ReadU16(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8); }

std::uint32_t ReadU32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

struct WaveFormat {
    std::uint16_t tag = 0;
    int channels = 0;
    int rate = 0;
    int bits = 0;
};

std::optional<WaveFormat> ParseFormat(std::span<const std::uint8_t> chunk, SoundLoadResult* failure) {
    if (chunk.size() < 16) {
        return std::nullopt;
    }
    WaveFormat format;
    format.tag = ReadU16(chunk.data());
    format.channels = ReadU16(chunk.data() + 2);
    const std::uint32_t rate = ReadU32(chunk.data() + 4);
    format.bits = ReadU16(chunk.data() + 14);
    if (format.tag == FormatExtensible) {
        // The real tag is the first two bytes of the sub-format GUID.
        if (chunk.size() < 40) {
            return std::nullopt;
        }
        format.tag = ReadU16(chunk.data() + 24);
    }
    if (rate < MinSourceRate || rate > MaxSourceRate) {
        return Refuse(failure, SoundLoadResult::UnsupportedFormat);
    }
    format.rate = static_cast<int>(rate);
    if (format.channels < 1 || format.channels > MaxSourceChannels) {
        return Refuse(failure, SoundLoadResult::UnsupportedFormat);
    }
    const bool pcmBits = format.bits == 8 || format.bits == 16 || format.bits == 24 || format.bits == 32;
    const bool floatBits = format.bits == 32 || format.bits == 64;
    if (!(format.tag == FormatPcm && pcmBits) && !(format.tag == FormatFloat && floatBits)) {
        return Refuse(failure, SoundLoadResult::UnsupportedFormat);
    }
    return format;
}

// Reads the data a piece at a time, widens what SDL cannot take as it stands (24-bit
// integers, 64-bit floats) and hands the rest over untouched: WAV data is little-endian, as
// the formats named here. So neither the file nor a widened copy of it is ever held whole,
// and the converter refuses a sound past its length before much of it has been read.
bool ConvertData(const WaveFormat& format, SoundInput& file, std::uint64_t dataBytes, PcmConverter& converter) {
    const std::size_t bytesPerSample = static_cast<std::size_t>(format.bits / 8);
    const std::size_t frameBytes = bytesPerSample * static_cast<std::size_t>(format.channels);
    std::uint64_t samplesLeft = dataBytes / frameBytes * static_cast<std::uint64_t>(format.channels);
    const bool widen = format.bits == 24;
    const bool narrow = format.tag == FormatFloat && format.bits == 64;
    constexpr std::size_t PieceSamples = std::size_t{1} << 16;  // a whole number of frames
    const std::size_t firstPiece = static_cast<std::size_t>(std::min<std::uint64_t>(PieceSamples, samplesLeft));
    std::vector<std::uint8_t> raw(firstPiece * bytesPerSample);
    std::vector<std::int32_t> piece(widen || narrow ? firstPiece : 0);
    static_assert(sizeof(float) == sizeof(std::int32_t));
    while (samplesLeft > 0) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(PieceSamples, samplesLeft));
        if (file.Read(raw.data(), count * bytesPerSample) != count * bytesPerSample) {
            return false;
        }
        samplesLeft -= count;
        if (!widen && !narrow) {
            if (!converter.Put(raw.data(), count * bytesPerSample)) {
                return false;
            }
            continue;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* in = raw.data() + i * bytesPerSample;
            if (widen) {
                piece[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(in[0]) << 8 |
                                                     static_cast<std::uint32_t>(in[1]) << 16 |
                                                     static_cast<std::uint32_t>(in[2]) << 24);
            } else {
                double value;
                std::memcpy(&value, in, sizeof value);
                const auto narrowed = static_cast<float>(value);
                std::memcpy(&piece[i], &narrowed, sizeof narrowed);
            }
        }
        if (!converter.Put(piece.data(), count * sizeof(std::int32_t))) {
            return false;
        }
    }
    return true;
}

SDL_AudioFormat SdlFormatOf(const WaveFormat& format) {
    if (format.tag == FormatFloat) {
        return AUDIO_F32LSB;
    }
    switch (format.bits) {
    case 8:
        return AUDIO_U8;
    case 16:
        return AUDIO_S16LSB;
    default:
        return AUDIO_S32LSB;  // 24-bit samples are widened to 32 bits
    }
}

struct WaveFile {
    WaveFormat format;
    std::uint64_t dataOffset = 0;
    std::uint64_t dataBytes = 0;
};

// Larger format chunks carry nothing that the decoder reads.
constexpr std::size_t FormatBytesRead = 40;

std::optional<WaveFile> ParseWave(SoundInput& file, SoundLoadResult* failure) {
    std::uint8_t header[12];
    if (!file.Seek(0, SEEK_SET) || file.Read(header, sizeof header) != sizeof header ||
        std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    // The RIFF size says where the chunks end; bytes after that are not ours. A RIFF that
    // claims more than the file holds has been cut short.
    const std::uint64_t end = std::uint64_t{ReadU32(header + 4)} + 8;
    if (end > file.Size()) {
        return std::nullopt;
    }

    std::optional<std::vector<std::uint8_t>> formatChunk;
    std::optional<WaveFile> wave;
    std::uint64_t position = 12;
    while (end - position >= 8) {
        std::uint8_t chunk[8];
        if (!file.Seek(static_cast<std::int64_t>(position), SEEK_SET) ||
            file.Read(chunk, sizeof chunk) != sizeof chunk) {
            return std::nullopt;
        }
        const std::uint32_t size = ReadU32(chunk + 4);
        if (size > end - position - 8) {
            return std::nullopt;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !formatChunk) {
            formatChunk.emplace(std::min<std::size_t>(size, FormatBytesRead));
            if (file.Read(formatChunk->data(), formatChunk->size()) != formatChunk->size()) {
                return std::nullopt;
            }
        } else if (std::memcmp(chunk, "data", 4) == 0 && !wave) {
            wave = WaveFile{{}, position + 8, size};
        }
        // Chunks start on even offsets; a writer may leave out the pad byte after the last one.
        position += 8 + std::uint64_t{size} + (size & 1U);
        if (position >= end) {
            break;
        }
    }
    if (!formatChunk || !wave) {
        return std::nullopt;
    }
    const auto format = ParseFormat(*formatChunk, failure);
    if (!format) {
        return std::nullopt;
    }
    wave->format = *format;
    return wave;
}

// The sound's length at the output rate, from its header.
std::uint64_t OutputFrames(const WaveFile& wave) {
    const auto frameBytes = static_cast<std::uint64_t>(wave.format.bits / 8 * wave.format.channels);
    return OutputFramesOf(wave.dataBytes / frameBytes, wave.format.rate);
}

}  // namespace

std::size_t WavOutputSamples(SoundInput& file) {
    const auto wave = ParseWave(file, nullptr);
    if (!wave) {
        return 0;
    }
    const std::uint64_t frames = OutputFrames(*wave);
    return frames > MaxSoundFrames ? 0 : static_cast<std::size_t>(frames) * OutputChannels;
}

std::size_t WavOutputSamples(std::span<const std::uint8_t> file) {
    MemoryInput input(file);
    return WavOutputSamples(input);
}

std::optional<PcmSound> DecodeWav(SoundInput& file, SoundMemoryShare& memory, SoundLoadResult* failure) {
    const auto wave = ParseWave(file, failure);
    if (!wave) {
        return std::nullopt;
    }
    // The header tells the length: a sound too long is refused before any of it is converted.
    if (OutputFrames(*wave) > MaxSoundFrames) {
        return Refuse(failure, SoundLoadResult::TooLong);
    }
    if (!file.Seek(static_cast<std::int64_t>(wave->dataOffset), SEEK_SET)) {
        return std::nullopt;
    }
    PcmBuilder builder(memory);
    const auto converter =
        PcmConverter::Create(SdlFormatOf(wave->format), wave->format.channels, wave->format.rate, builder);
    if (!converter || !ConvertData(wave->format, file, wave->dataBytes, *converter) || !converter->Finish()) {
        return std::nullopt;
    }
    return builder.Build();
}

}  // namespace platform::audio
