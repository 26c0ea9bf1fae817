/*
 * Decodes WAV, Ogg Vorbis and MP3 bytes back into 16-bit mono PCM and summarises the samples. WAV
 * is read by walking RIFF chunks with bounds-checked little-endian reads. Ogg goes through
 * libvorbisfile with callbacks that read from the byte vector, and MP3 is fed whole into an mpg123
 * feed decoder limited to mono signed 16-bit output. Each decoder throws std::runtime_error on
 * input it cannot use. analyse turns a Pcm into length, peak, loop join and mean step, each scaled
 * so that full scale is 1.
 */
#include "audio_probe.h"

#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace datagen {

namespace {

// Little-endian: bytes 10 00 00 00 give 16. It throws rather than read past the end.
std::uint32_t read32(const Bytes& b, std::size_t at) {
    if (at + 4 > b.size()) throw std::runtime_error("WAV: truncated");
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint16_t read16(const Bytes& b, std::size_t at) {
    if (at + 2 > b.size()) throw std::runtime_error("WAV: truncated");
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Returns false rather than throwing when fewer than four bytes remain, so tag tests never read
// past the end.
bool tagAt(const Bytes& b, std::size_t at, const char* tag) {
    return at + 4 <= b.size() && std::memcmp(b.data() + at, tag, 4) == 0;
}

// An in-memory source for libvorbisfile.
struct MemorySource {
    // Must outlive the OggVorbis_File that reads from it; pos never exceeds bytes->size() because
    // memSeek refuses targets past the end.
    const Bytes* bytes;
    std::size_t pos = 0;
};

// Works like fread: it copies at most what remains and returns whole items, so 3 items of 4 bytes
// with 10 bytes left copies 10 and reports 2. A zero item size reports 0.
std::size_t memRead(void* out, std::size_t size, std::size_t count, void* source) {
    auto* s = static_cast<MemorySource*>(source);
    const std::size_t n = std::min(size * count, s->bytes->size() - s->pos);
    std::memcpy(out, s->bytes->data() + s->pos, n);
    s->pos += n;
    return size == 0 ? 0 : n / size;
}

// SEEK_SET takes the offset as is; a target before the start or past the end returns -1 and leaves
// pos unchanged.
int memSeek(void* source, ogg_int64_t offset, int whence) {
    auto* s = static_cast<MemorySource*>(source);
    const auto size = static_cast<ogg_int64_t>(s->bytes->size());
    ogg_int64_t target = offset;
    if (whence == SEEK_CUR) target += static_cast<ogg_int64_t>(s->pos);
    if (whence == SEEK_END) target += size;
    if (target < 0 || target > size) return -1;
    s->pos = static_cast<std::size_t>(target);
    return 0;
}

long memTell(void* source) { return static_cast<long>(static_cast<MemorySource*>(source)->pos); }

struct Mpg123Deleter {
    void operator()(mpg123_handle* h) const { mpg123_delete(h); }
};

}  // namespace

// Chunks start after the 12-byte RIFF header; each is an 8-byte tag and size followed by its body,
// padded to an even length.
WavChunks findWavChunks(const Bytes& bytes) {
    if (!tagAt(bytes, 0, "RIFF") || !tagAt(bytes, 8, "WAVE")) throw std::runtime_error("WAV: not a RIFF WAVE file");
    WavChunks chunks;
    bool haveFormat = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = read32(bytes, at + 4);
        const std::size_t body = at + 8;
        // Fields sit at fixed offsets in the fmt body: encoding at 0, channels at 2, rate at 4 and
        // bits at 14; the fields between are not read.
        if (tagAt(bytes, at, "fmt ")) {
            chunks.encoding = read16(bytes, body);
            chunks.channels = read16(bytes, body + 2);
            chunks.sampleRate = read32(bytes, body + 4);
            chunks.bitsPerSample = read16(bytes, body + 14);
            haveFormat = true;
        } else if (tagAt(bytes, at, "data")) {
            if (!haveFormat) throw std::runtime_error("WAV: data before format");
            // data then points into bytes, so the WavChunks is usable only while bytes lives.
            if (body + size > bytes.size()) throw std::runtime_error("WAV: truncated data");
            chunks.data = bytes.data() + body;
            chunks.dataBytes = size;
            // The first data chunk ends the walk; chunks after it are not examined.
            return chunks;
        }
        // Example: a fmt chunk at 12 with size 16 puts the next tag at 36; a size of 17 would put
        // it at 38.
        at = body + size + (size & 1u);
    }
    throw std::runtime_error("WAV: no data chunk");
}

Pcm decodeWav(const Bytes& bytes) {
    // Only uncompressed 16-bit mono is accepted; anything else throws rather than being converted.
    const WavChunks wav = findWavChunks(bytes);
    if (wav.encoding != 1 || wav.channels != 1 || wav.bitsPerSample != 16)
        throw std::runtime_error("WAV: not 16-bit mono PCM");
    Pcm pcm;
    pcm.sampleRate = static_cast<int>(wav.sampleRate);
    // An odd final byte is dropped.
    pcm.samples.resize(wav.dataBytes / 2);
    for (std::size_t i = 0; i < pcm.samples.size(); ++i)
        pcm.samples[i] = static_cast<std::int16_t>(wav.data[2 * i] | wav.data[2 * i + 1] << 8);
    return pcm;
}

Pcm decodeOgg(const Bytes& bytes) {
    MemorySource source{&bytes};
    OggVorbis_File file;
    // There is no close callback because the source lives on this stack frame and has nothing to
    // release.
    const ov_callbacks callbacks{memRead, memSeek, nullptr, memTell};
    if (ov_open_callbacks(&source, &file, nullptr, 0, callbacks) != 0) throw std::runtime_error("Ogg: not Vorbis");
    // ov_clear runs on every exit after a successful open, including the throws below.
    std::unique_ptr<OggVorbis_File, int (*)(OggVorbis_File*)> closer(&file, ov_clear);
    const vorbis_info* info = ov_info(&file, -1);
    // -1 asks for the current bitstream, and only its channel count is checked.
    if (info == nullptr || info->channels != 1) throw std::runtime_error("Ogg: not mono");
    Pcm pcm;
    pcm.sampleRate = static_cast<int>(info->rate);
    char buffer[8192];
    int section = 0;
    for (;;) {
        // Asks for little-endian (0), 16-bit (2), signed (1) samples; a return of 0 is the end of
        // the stream.
        const long n = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &section);
        if (n < 0) throw std::runtime_error("Ogg: damaged stream");
        if (n == 0) break;
        // Bytes are taken in pairs, so an odd trailing byte of a read is dropped.
        for (long i = 0; i + 1 < n; i += 2) {
            std::int16_t s;
            std::memcpy(&s, buffer + i, 2);
            pcm.samples.push_back(s);
        }
    }
    return pcm;
}

Pcm decodeMp3(const Bytes& bytes) {
    std::unique_ptr<mpg123_handle, Mpg123Deleter> mh(mpg123_new(nullptr, nullptr));
    if (!mh) throw std::runtime_error("MP3: no decoder");
    // GAPLESS asks mpg123 to trim encoder delay and padding, and QUIET keeps it from printing
    // messages.
    mpg123_param(mh.get(), MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
    // Clearing all formats and then allowing only mono signed 16-bit at these rates keeps the
    // decoder's output in the form the loop below copies.
    mpg123_format_none(mh.get());
    for (const long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
        mpg123_format(mh.get(), rate, MPG123_MONO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(mh.get()) != MPG123_OK) throw std::runtime_error("MP3: cannot open");
    // The whole file goes in at once, so NEED_MORE below means all input is used up.
    if (mpg123_feed(mh.get(), bytes.data(), bytes.size()) != MPG123_OK) throw std::runtime_error("MP3: cannot feed");
    Pcm pcm;
    unsigned char out[16384];
    for (;;) {
        std::size_t done = 0;
        const int rc = mpg123_read(mh.get(), out, sizeof out, &done);
        // Samples decoded in the same call are kept even when that call also reports a new format.
        for (std::size_t i = 0; i + 1 < done; i += 2) {
            std::int16_t s;
            std::memcpy(&s, out + i, 2);
            pcm.samples.push_back(s);
        }
        if (rc == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0;
            int encoding = 0;
            mpg123_getformat(mh.get(), &rate, &channels, &encoding);
            // The sample rate comes only from this report; if none arrives it stays 0 and analyse
            // then returns all zeros.
            pcm.sampleRate = static_cast<int>(rate);
            continue;
        }
        if (rc == MPG123_OK) continue;
        if (rc == MPG123_NEED_MORE || rc == MPG123_DONE) break;
        throw std::runtime_error(std::string("MP3: ") + mpg123_plain_strerror(rc));
    }
    return pcm;
}

// Returns all zeros for no samples or a non-positive rate. Example: 44100 samples at 22050 Hz give
// 2 seconds.
AudioStats analyse(const Pcm& pcm) {
    AudioStats stats;
    if (pcm.samples.empty() || pcm.sampleRate <= 0) return stats;
    stats.seconds = static_cast<double>(pcm.samples.size()) / pcm.sampleRate;
    double stepSum = 0.0;
    for (std::size_t i = 0; i < pcm.samples.size(); ++i) {
        // Dividing by 32768 makes -32768 exactly 1 and 32767 just under it.
        stats.peak = std::max(stats.peak, std::abs(pcm.samples[i] / 32768.0));
        // Differences are taken in int, so even a swing from -32768 to 32767 cannot overflow.
        if (i > 0) stepSum += std::abs(pcm.samples[i] - pcm.samples[i - 1]) / 32768.0;
    }
    // The gap between the last and first sample, the jump a loop makes when it restarts.
    stats.loopJump = std::abs(pcm.samples.back() - pcm.samples.front()) / 32768.0;
    stats.typicalStep = pcm.samples.size() > 1 ? stepSum / static_cast<double>(pcm.samples.size() - 1) : 0.0;
    return stats;
}

}  // namespace datagen
