/*
 * Lays out mono 16-bit PCM as a 44-byte-header RIFF/WAVE image and moves whole files to and from
 * disk, writing each new file through a temporary so its final name only ever holds complete
 * bytes.
 */
#include "writers.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace datagen {

namespace {

// Takes only a four-letter literal (five chars with its terminator) and writes the four letters
// without the terminator.
void putTag(Bytes& out, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

}  // namespace

Bytes encodeWav(const Pcm& pcm) {
    const auto dataSize = static_cast<std::uint32_t>(pcm.samples.size() * 2);
    const auto rate = static_cast<std::uint32_t>(pcm.sampleRate);
    Bytes out;
    out.reserve(44 + dataSize);
    putTag(out, "RIFF");
    // The RIFF size counts everything after this field: the 4-byte WAVE tag, the 24-byte fmt chunk
    // and the 8-byte data chunk header make 36.
    put32(out, 36 + dataSize);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, rate);
    put32(out, rate * 2);  // bytes per second
    put16(out, 2);         // block align
    put16(out, 16);        // bits per sample
    putTag(out, "data");
    put32(out, dataSize);
    // Each sample's two's-complement bits go out low byte first.
    for (const std::int16_t s : pcm.samples) put16(out, static_cast<std::uint16_t>(s));
    return out;
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    // Write beside the target and rename, so a build stopped half-way never
    // leaves a truncated file that looks up to date.
    auto temporary = path;
    temporary += ".part";
    {
        // The stream lives in its own block so that it is closed, and its bytes flushed, before
        // the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot write " + temporary.string());
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, path);
}

Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace datagen
