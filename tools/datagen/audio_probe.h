#pragma once

#include "writers.h"

namespace datagen {

// The format and the samples of a RIFF WAVE file, found by walking its chunks; throws on a
// file that is not one or is cut short.
struct WavChunks {
    std::uint16_t encoding = 0;  // 1: integer PCM
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t bitsPerSample = 0;
    const std::uint8_t* data = nullptr;
    std::size_t dataBytes = 0;
};
WavChunks findWavChunks(const Bytes& bytes);

// Decoders for our own output, so that every encoded sound can be checked
// against what was synthesised: length, level, and how the loop joins.
Pcm decodeWav(const Bytes& bytes);
Pcm decodeOgg(const Bytes& bytes);
Pcm decodeMp3(const Bytes& bytes);

struct AudioStats {
    double seconds = 0.0;
    double peak = 0.0;         // highest |sample|, full scale = 1
    double loopJump = 0.0;     // |last sample - first sample|, full scale = 1
    double typicalStep = 0.0;  // mean |s[i+1] - s[i]| over the whole sound
};
AudioStats analyse(const Pcm& pcm);

}  // namespace datagen
