/*
 * Encodes mono 16-bit samples to MP3 at a fixed bitrate with libmp3lame: the encoder is set up
 * once, fed chunks of 8192 samples, flushed, and then its Info tag is written over the first frame
 * it reserved.
 */
#include "writers.h"

#include <lame/lame.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace datagen {

namespace {

struct LameCloser {
    void operator()(lame_global_flags* flags) const { lame_close(flags); }
};

}  // namespace

Bytes encodeMp3(const Pcm& pcm, int kbps) {
    std::unique_ptr<lame_global_flags, LameCloser> lame(lame_init());
    if (!lame) throw std::runtime_error("libmp3lame: cannot start an encoder");
    lame_set_num_channels(lame.get(), 1);
    lame_set_in_samplerate(lame.get(), pcm.sampleRate);
    // Output rate equals input rate, so the encoder does no resampling of its own.
    lame_set_out_samplerate(lame.get(), pcm.sampleRate);
    lame_set_mode(lame.get(), MONO);
    lame_set_brate(lame.get(), kbps);
    lame_set_quality(lame.get(), 5);
    lame_set_bWriteVbrTag(lame.get(), 1);
    if (lame_init_params(lame.get()) < 0) throw std::runtime_error("libmp3lame: rejected the settings");

    Bytes out;
    constexpr int chunk = 8192;
    // Room for the most one call may write, 1.25 bytes per sample plus 7200: 17,440 bytes for a
    // full chunk; the flush reuses the same buffer.
    std::vector<unsigned char> buffer(static_cast<std::size_t>(chunk) * 5 / 4 + 7200);
    std::vector<short> part(chunk);
    for (std::size_t pos = 0; pos < pcm.samples.size(); pos += chunk) {
        // The last chunk is shorter: 20,000 samples go as 8192, 8192 and 3616.
        const auto n = static_cast<int>(std::min<std::size_t>(chunk, pcm.samples.size() - pos));
        std::copy_n(pcm.samples.begin() + static_cast<std::ptrdiff_t>(pos), n, part.begin());
        // nullptr stands for the right channel, since the encoder is set to one channel.
        const int written =
            lame_encode_buffer(lame.get(), part.data(), nullptr, n, buffer.data(), static_cast<int>(buffer.size()));
        if (written < 0) throw std::runtime_error("libmp3lame: encoding failed");
        out.insert(out.end(), buffer.begin(), buffer.begin() + written);
    }
    const int tail = lame_encode_flush(lame.get(), buffer.data(), static_cast<int>(buffer.size()));
    if (tail < 0) throw std::runtime_error("libmp3lame: flushing failed");
    out.insert(out.end(), buffer.begin(), buffer.begin() + tail);

    // The encoder reserved the first frame for the Info tag (delay, padding,
    // length); fill it in now that the stream is complete.
    std::vector<unsigned char> tag(2880);
    const std::size_t tagSize = lame_get_lametag_frame(lame.get(), tag.data(), tag.size());
    // The tag is copied only when it fits inside what was written; otherwise the first frame stays
    // as encoded.
    if (tagSize > 0 && tagSize <= out.size()) std::copy_n(tag.begin(), tagSize, out.begin());
    return out;
}

}  // namespace datagen
