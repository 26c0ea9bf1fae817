// Small sound files made on the spot: WAV bytes laid out by hand, Ogg Vorbis and MP3
// encoded from a sine wave, and measures to check what a decoder gave back.
#pragma once

#include <lame/lame.h>
#include <vorbis/vorbisenc.h>

#include "platform/sound_batch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <ostream>
#include <span>
#include <string>
#include <vector>

// gtest prints a load's result by its text, not as the bytes of an enum.
inline void PrintTo(SoundLoadResult result, std::ostream* out) { *out << DescribeSoundLoadResult(result); }

namespace sound_fixtures {

using Bytes = std::vector<std::uint8_t>;

inline void PutU16(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void PutU32(Bytes& out, std::uint32_t value) {
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

inline void PutChunk(Bytes& out, const char* id, const Bytes& body, bool pad = true) {
    out.insert(out.end(), id, id + 4);
    PutU32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (pad && body.size() % 2 == 1) {
        out.push_back(0);
    }
}

inline Bytes FormatBody(std::uint16_t tag, int channels, int rate, int bits) {
    Bytes body;
    body.reserve(16);  // grown from nothing, GCC 12 takes the pushes below for an overflow
    const int blockAlign = channels * bits / 8;
    PutU16(body, tag);
    PutU16(body, static_cast<std::uint32_t>(channels));
    PutU32(body, static_cast<std::uint32_t>(rate));
    PutU32(body, static_cast<std::uint32_t>(rate * blockAlign));
    PutU16(body, static_cast<std::uint32_t>(blockAlign));
    PutU16(body, static_cast<std::uint32_t>(bits));
    return body;
}

// RIFF header around chunks that are already laid out.
inline Bytes Riff(const Bytes& chunks) {
    // Laid out at its full size at once: GCC 12 takes a vector grown from four bytes for
    // an overflow.
    Bytes out(12 + chunks.size());
    std::memcpy(out.data(), "RIFF", 4);
    const auto size = static_cast<std::uint32_t>(chunks.size() + 4);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    std::memcpy(out.data() + 8, "WAVE", 4);
    std::copy(chunks.begin(), chunks.end(), out.begin() + 12);
    return out;
}

inline Bytes Wav(std::uint16_t tag, int channels, int rate, int bits, const Bytes& data) {
    Bytes chunks;
    PutChunk(chunks, "fmt ", FormatBody(tag, channels, rate, bits));
    PutChunk(chunks, "data", data);
    return Riff(chunks);
}

// 16-bit stereo WAV at the output rate holding the given interleaved samples.
inline Bytes Wav16(const std::vector<std::int16_t>& interleaved, int channels = 2, int rate = 44100) {
    Bytes data;
    for (const std::int16_t sample : interleaved) {
        PutU16(data, static_cast<std::uint16_t>(sample));
    }
    return Wav(1, channels, rate, 16, data);
}

inline std::vector<std::int16_t> Sine(int frames, int channels, int rate, double frequency, double amplitude) {
    std::vector<std::int16_t> samples;
    samples.reserve(static_cast<std::size_t>(frames * channels));
    for (int i = 0; i < frames; ++i) {
        const double value = amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate);
        for (int c = 0; c < channels; ++c) {
            samples.push_back(static_cast<std::int16_t>(std::lround(value * 32767)));
        }
    }
    return samples;
}

// With `tagBytes` (8 or more) the comment header carries one tag of that many bytes; `serial` tells
// the links of a chained file apart.
inline Bytes EncodeVorbis(const std::vector<std::int16_t>& interleaved, int channels, int rate,
                          std::size_t tagBytes = 0, int serial = 1234) {
    Bytes out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.4f) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);
    ogg_page page;
    const auto appendPage = [&out, &page] {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };

    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    // Laid out here: the library writes a comment a bit at a time, for seconds at this size.
    Bytes tagged;
    if (tagBytes > 0) {
        tagged.assign({3, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 1, 0, 0, 0});  // no vendor, one tag
        PutU32(tagged, static_cast<std::uint32_t>(tagBytes));
        tagged.insert(tagged.end(), {'C', 'O', 'M', 'M', 'E', 'N', 'T', '='});
        tagged.resize(tagged.size() + tagBytes - 8, 'x');
        tagged.push_back(1);  // the framing bit
        headerComment.packet = tagged.data();
        headerComment.bytes = static_cast<long>(tagged.size());
    }
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    while (ogg_stream_flush(&stream, &page) != 0) {
        appendPage();
    }

    const auto drain = [&] {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    appendPage();
                }
            }
        }
    };
    const int frames = static_cast<int>(interleaved.size()) / channels;
    constexpr int step = 4096;
    for (int start = 0; start < frames; start += step) {
        const int count = std::min(step, frames - start);
        float** planes = vorbis_analysis_buffer(&dsp, count);
        for (int i = 0; i < count; ++i) {
            for (int c = 0; c < channels; ++c) {
                planes[c][i] =
                    static_cast<float>(interleaved[static_cast<std::size_t>((start + i) * channels + c)]) / 32768.0f;
            }
        }
        vorbis_analysis_wrote(&dsp, count);
        drain();
    }
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page) != 0) {
        appendPage();
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// The Ogg Vorbis file (one stream) with its header number `index` (0 identification,
// 1 comment, 2 setup) replaced by what `edit` makes of it, paged anew.
template <typename Edit>
Bytes WithVorbisHeader(const Bytes& file, int index, Edit edit) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(file.size()));
    std::memcpy(buffer, file.data(), file.size());
    ogg_sync_wrote(&sync, static_cast<long>(file.size()));
    ogg_stream_state in{};
    ogg_stream_state out{};
    Bytes result;
    ogg_page page;
    const auto append = [&result, &page] {
        result.insert(result.end(), page.header, page.header + page.header_len);
        result.insert(result.end(), page.body, page.body + page.body_len);
    };
    int packets = 0;
    while (ogg_sync_pageout(&sync, &page) == 1) {
        if (packets == 0 && ogg_page_bos(&page) != 0) {
            ogg_stream_init(&in, ogg_page_serialno(&page));
            ogg_stream_init(&out, ogg_page_serialno(&page));
        }
        ogg_stream_pagein(&in, &page);
        ogg_packet packet;
        while (ogg_stream_packetout(&in, &packet) == 1) {
            Bytes edited;
            if (packets == index) {
                edited = edit(Bytes(packet.packet, packet.packet + packet.bytes));
                packet.packet = edited.data();
                packet.bytes = static_cast<long>(edited.size());
            }
            ogg_stream_packetin(&out, &packet);
            if (++packets == 3) {
                while (ogg_stream_flush(&out, &page) != 0) append();
            }
            while (ogg_stream_pageout(&out, &page) != 0) append();
        }
    }
    while (ogg_stream_flush(&out, &page) != 0) append();
    ogg_stream_clear(&in);
    ogg_stream_clear(&out);
    ogg_sync_clear(&sync);
    return result;
}

// CBR MP3 with the LAME/Xing tag in its first frame, so that a decoder can trim the
// encoder's delay and padding.
inline Bytes EncodeMp3(const std::vector<std::int16_t>& interleaved, int channels, int rate, int kbps = 128) {
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_num_channels(lame, channels);
    lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(lame, kbps);
    lame_set_quality(lame, 7);
    lame_set_bWriteVbrTag(lame, 1);
    Bytes out;
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        return out;
    }
    const int frames = static_cast<int>(interleaved.size()) / channels;
    out.resize(static_cast<std::size_t>(frames) * 5 / 4 + 7200 + 16384);
    std::vector<std::int16_t> mono;
    int written = 0;
    if (channels == 2) {
        written = lame_encode_buffer_interleaved(lame, const_cast<short*>(interleaved.data()), frames, out.data(),
                                                 static_cast<int>(out.size()));
    } else {
        written = lame_encode_buffer(lame, interleaved.data(), interleaved.data(), frames, out.data(),
                                     static_cast<int>(out.size()));
    }
    if (written < 0) {
        lame_close(lame);
        return {};
    }
    const int flushed = lame_encode_flush(lame, out.data() + written, static_cast<int>(out.size()) - written);
    out.resize(static_cast<std::size_t>(written + std::max(flushed, 0)));
    std::vector<std::uint8_t> tag(8192);
    const std::size_t tagSize = lame_get_lametag_frame(lame, tag.data(), tag.size());
    if (tagSize > 0 && tagSize <= out.size()) {
        std::memcpy(out.data(), tag.data(), tagSize);
    }
    lame_close(lame);
    return out;
}

// The MP3 behind an ID3v2.3 tag whose one TXXX frame holds `textBytes` bytes of text.
inline Bytes WithId3Tag(const Bytes& mp3, std::size_t textBytes) {
    const std::size_t frameBytes = 1 + 8 + textBytes;  // encoding, "comment\0", the text
    const auto tagBytes = static_cast<std::uint32_t>(10 + frameBytes);
    Bytes out{'I', 'D', '3', 3, 0, 0};
    for (int shift = 21; shift >= 0; shift -= 7) out.push_back(static_cast<std::uint8_t>(tagBytes >> shift & 0x7F));
    out.insert(out.end(), {'T', 'X', 'X', 'X'});
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(frameBytes >> shift));
    out.insert(out.end(), {0, 0, 0, 'c', 'o', 'm', 'm', 'e', 'n', 't', 0});
    out.resize(out.size() + textBytes, 'x');
    out.insert(out.end(), mp3.begin(), mp3.end());
    return out;
}

// Upward zero crossings of one channel, per second of output at the given rate.
inline double MeasureFrequency(std::span<const std::int16_t> interleaved, int channel, int rate = 44100) {
    const std::size_t frames = interleaved.size() / 2;
    int crossings = 0;
    for (std::size_t i = 1; i < frames; ++i) {
        if (interleaved[(i - 1) * 2 + channel] < 0 && interleaved[i * 2 + channel] >= 0) {
            ++crossings;
        }
    }
    return frames == 0 ? 0.0 : crossings * static_cast<double>(rate) / static_cast<double>(frames);
}

inline double MeasureRms(std::span<const std::int16_t> interleaved, int channel) {
    const std::size_t frames = interleaved.size() / 2;
    double sum = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double value = interleaved[i * 2 + channel] / 32768.0;
        sum += value * value;
    }
    return frames == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(frames));
}

}  // namespace sound_fixtures
