/*
 * Encodes mono 16-bit PCM into an in-memory Ogg Vorbis stream with libvorbis in VBR mode.
 * encodeOgg builds a VorbisEncoder, whose constructor sets up the info, comment, analysis, block
 * and stream state, then calls encode once. encode puts the three header packets on their own
 * pages, feeds the samples in chunks, and drains finished blocks as Ogg pages into out_, which it
 * then moves out.
 */
#include "writers.h"

#include <vorbis/vorbisenc.h>

#include <stdexcept>

namespace datagen {

namespace {

// Owns the libvorbis/libogg state of one encoding; released in reverse order.
class VorbisEncoder {
public:
    VorbisEncoder(int sampleRate, float quality) {
        vorbis_info_init(&info_);
        // There is one channel. A failed init clears info_ before throwing, because the destructor
        // does not run when a constructor throws.
        if (vorbis_encode_init_vbr(&info_, 1, sampleRate, quality) != 0) {
            vorbis_info_clear(&info_);
            throw std::runtime_error("libvorbisenc: unsupported rate or quality");
        }
        vorbis_comment_init(&comment_);
        vorbis_analysis_init(&dsp_, &info_);
        vorbis_block_init(&dsp_, &block_);
        // A fixed serial number keeps the output the same from run to run.
        ogg_stream_init(&stream_, 0x4d75726b);
    }
    ~VorbisEncoder() {
        ogg_stream_clear(&stream_);
        vorbis_block_clear(&block_);
        vorbis_dsp_clear(&dsp_);
        vorbis_comment_clear(&comment_);
        vorbis_info_clear(&info_);
    }
    VorbisEncoder(const VorbisEncoder&) = delete;
    VorbisEncoder& operator=(const VorbisEncoder&) = delete;

    Bytes encode(const std::vector<std::int16_t>& samples) {
        ogg_packet header;
        ogg_packet commentHeader;
        ogg_packet codeHeader;
        vorbis_analysis_headerout(&dsp_, &comment_, &header, &commentHeader, &codeHeader);
        ogg_stream_packetin(&stream_, &header);
        ogg_stream_packetin(&stream_, &commentHeader);
        ogg_stream_packetin(&stream_, &codeHeader);
        // Flushing rather than waiting for full pages puts the headers on their own pages, before
        // any audio.
        ogg_page headerPage;
        while (ogg_stream_flush(&stream_, &headerPage) != 0) append(headerPage);

        constexpr std::size_t chunk = 1024;
        for (std::size_t pos = 0; pos < samples.size(); pos += chunk) {
            // The last chunk may be short: 2500 samples go in as 1024, 1024 and 452.
            const std::size_t n = std::min(chunk, samples.size() - pos);
            float** buffer = vorbis_analysis_buffer(&dsp_, static_cast<int>(n));
            // This scales the samples into [-1, 1). For example, -32768 becomes -1.0.
            for (std::size_t i = 0; i < n; ++i) buffer[0][i] = static_cast<float>(samples[pos + i]) / 32768.0f;
            vorbis_analysis_wrote(&dsp_, static_cast<int>(n));
            drain();
        }
        // Writing zero samples marks the end of the input, so drain also gets the final blocks.
        vorbis_analysis_wrote(&dsp_, 0);
        drain();
        ogg_page page;
        while (ogg_stream_flush(&stream_, &page) != 0) append(page);
        return std::move(out_);
    }

private:
    void append(const ogg_page& page) {
        out_.insert(out_.end(), page.header, page.header + page.header_len);
        out_.insert(out_.end(), page.body, page.body + page.body_len);
    }

    void drain() {
        // Each ready block is analysed and handed to the bitrate manager. Every packet it releases
        // goes into the stream, and any full pages are appended right away.
        while (vorbis_analysis_blockout(&dsp_, &block_) == 1) {
            vorbis_analysis(&block_, nullptr);
            vorbis_bitrate_addblock(&block_);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp_, &packet) != 0) {
                ogg_stream_packetin(&stream_, &packet);
                ogg_page page;
                while (ogg_stream_pageout(&stream_, &page) != 0) append(page);
            }
        }
    }

    vorbis_info info_{};
    vorbis_comment comment_{};
    vorbis_dsp_state dsp_{};
    vorbis_block block_{};
    ogg_stream_state stream_{};
    Bytes out_;
};

}  // namespace

Bytes encodeOgg(const Pcm& pcm, float quality) {
    // quality is passed unchanged to vorbis_encode_init_vbr. An unsupported rate or quality throws
    // runtime_error.
    VorbisEncoder encoder(pcm.sampleRate, quality);
    return encoder.encode(pcm.samples);
}

}  // namespace datagen
