#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "image.h"

namespace datagen {

using Bytes = std::vector<std::uint8_t>;

// Little-endian fields of the RIFF and BMP headers.
inline void put16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

inline void put32(Bytes& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Mono 16-bit samples at a fixed rate.
struct Pcm {
    int sampleRate = 44100;
    std::vector<std::int16_t> samples;
};

// 24-bit, bottom-up, uncompressed.
Bytes encodeBmp(const Image& image);
// 8-bit RGB, no time or text chunks, so the bytes depend on the pixels alone.
Bytes encodePng(const Image& image);
// 16-bit PCM, mono.
Bytes encodeWav(const Pcm& pcm);
// Ogg Vorbis, VBR at the given quality (-0.1 to 1.0), fixed stream serial.
Bytes encodeOgg(const Pcm& pcm, float quality = 0.4f);
// MPEG-1/2 Layer III, mono CBR, with an Info tag so that decoders can trim the
// encoder's delay and padding and the track loops without a gap.
Bytes encodeMp3(const Pcm& pcm, int kbps = 96);

void writeFile(const std::filesystem::path& path, const Bytes& bytes);
Bytes readFile(const std::filesystem::path& path);

}  // namespace datagen
