/*
 * Tests the picture and sound writers against their file formats. BMP header fields and pixel
 * layout are read back byte by byte, PNG is decoded with libpng, and the WAV header and samples
 * are checked. Ogg and MP3 must keep rate, length and peak through a round trip. renderEffect is
 * checked for silent ends, its level as heard, the ceiling and DC.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstring>

#include "audio_probe.h"
#include "loudness.h"
#include "synth.h"
#include "writers.h"

namespace datagen {
namespace {

// Reads a little-endian value. The top byte is cast to 32 bits before the shift by 24, so it does
// not shift into the sign bit of an int.
std::uint32_t le32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                      static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t le16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }

// A 3x2 picture with a distinct colour in every pixel: shows row order, channel
// order and the padding of each row to four bytes.
Image smallPicture() {
    Image img(3, 2);
    // The colours (10x+1, 100+y, 200+x+y) differ in every pixel, for example (1,100,200) at the
    // top left and (21,101,203) at the bottom right.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            img.set(x, y,
                    {static_cast<std::uint8_t>(10 * x + 1), static_cast<std::uint8_t>(100 + y),
                     static_cast<std::uint8_t>(200 + x + y)});
    return img;
}

TEST(BmpWriter, WritesA24BitBottomUpPictureWithPaddedRows) {
    const Image img = smallPicture();
    const Bytes bmp = encodeBmp(img);
    // The header is 14 file bytes plus a 40-byte info header, 54 in all. Each row's 9 pixel bytes
    // are padded to 12.
    ASSERT_EQ(bmp.size(), 54u + 2u * 12u);  // 9 bytes of pixels padded to 12 per row
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(le32(bmp, 2), bmp.size());
    EXPECT_EQ(le32(bmp, 10), 54u);  // pixel data offset
    EXPECT_EQ(le32(bmp, 14), 40u);  // info header size
    EXPECT_EQ(le32(bmp, 18), 3u);
    EXPECT_EQ(le32(bmp, 22), 2u);  // positive height: bottom-up
    EXPECT_EQ(le16(bmp, 26), 1u);
    EXPECT_EQ(le16(bmp, 28), 24u);
    EXPECT_EQ(le32(bmp, 30), 0u);  // uncompressed
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            // The picture is stored bottom-up, so image row y sits at stored row 1-y and the top
            // row comes second.
            const std::size_t at = 54u + static_cast<std::size_t>(1 - y) * 12u + static_cast<std::size_t>(x) * 3u;
            const Rgb c = img.at(x, y);
            // Channels are stored in the order blue, green, red.
            EXPECT_EQ(bmp[at], c.b);
            EXPECT_EQ(bmp[at + 1], c.g);
            EXPECT_EQ(bmp[at + 2], c.r);
        }
    }
    // Byte 63 is the first padding byte after the first stored row's 9 pixel bytes, and it must be
    // zero.
    EXPECT_EQ(bmp[54 + 9], 0);
}

TEST(PngWriter, DecodesBackToTheSamePixels) {
    const Image img = smallPicture();
    const Bytes png = encodePng(img);
    png_image info;
    // libpng's simplified API needs a zeroed png_image with its version set before reading.
    std::memset(&info, 0, sizeof info);
    info.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_memory(&info, png.data(), png.size()), 0);
    EXPECT_EQ(info.width, 3u);
    EXPECT_EQ(info.height, 2u);
    // Asking for RGB makes libpng deliver three bytes per pixel whatever the file stores, and
    // PNG_IMAGE_SIZE sizes the buffer for that.
    info.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(info));
    // A row stride of 0 means packed rows, which the index y*3+x below relies on.
    ASSERT_NE(png_image_finish_read(&info, nullptr, rgb.data(), 0, nullptr), 0);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            const std::size_t at = static_cast<std::size_t>(y * 3 + x) * 3u;
            EXPECT_EQ((Rgb{rgb[at], rgb[at + 1], rgb[at + 2]}), img.at(x, y));
        }
    }
}

Pcm tone(int rate, double seconds) {
    Pcm pcm;
    pcm.sampleRate = rate;
    // The sample count is truncated; for example, 22050 Hz for 0.1 s gives 2205 samples.
    const auto n = static_cast<std::size_t>(rate * seconds);
    for (std::size_t i = 0; i < n; ++i)
        pcm.samples.push_back(static_cast<std::int16_t>(
            std::lround(12000.0 * std::sin(2.0 * 3.14159265 * 440.0 * static_cast<double>(i) / rate))));
    return pcm;
}

TEST(WavWriter, WritesA16BitMonoHeaderAndTheSamplesUnchanged) {
    const Pcm pcm = tone(22050, 0.1);
    const Bytes wav = encodeWav(pcm);
    ASSERT_EQ(wav.size(), 44u + pcm.samples.size() * 2u);
    EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
    EXPECT_EQ(le32(wav, 4), wav.size() - 8u);
    EXPECT_EQ(std::memcmp(wav.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(le16(wav, 20), 1u);  // PCM
    EXPECT_EQ(le16(wav, 22), 1u);  // mono
    EXPECT_EQ(le32(wav, 24), 22050u);
    // The byte rate is 22050 samples times 2 bytes, 44100. Block align 2 and 16 bits per sample
    // follow.
    EXPECT_EQ(le32(wav, 28), 44100u);
    EXPECT_EQ(le16(wav, 32), 2u);
    EXPECT_EQ(le16(wav, 34), 16u);
    EXPECT_EQ(std::memcmp(wav.data() + 36, "data", 4), 0);
    EXPECT_EQ(le32(wav, 40), pcm.samples.size() * 2u);
    // Decoding returns exactly the written samples.
    EXPECT_EQ(decodeWav(wav).samples, pcm.samples);
}

TEST(LossyWriters, KeepLengthAndLevel) {
    const Pcm pcm = tone(44100, 1.0);
    const Pcm ogg = decodeOgg(encodeOgg(pcm));
    EXPECT_EQ(ogg.sampleRate, 44100);
    // Sample counts must match exactly after decoding, and the peak may differ by up to 0.05 of
    // full scale.
    EXPECT_EQ(ogg.samples.size(), pcm.samples.size());
    EXPECT_NEAR(analyse(ogg).peak, analyse(pcm).peak, 0.05);

    const Pcm mp3 = decodeMp3(encodeMp3(pcm));
    EXPECT_EQ(mp3.sampleRate, 44100);
    EXPECT_EQ(mp3.samples.size(), pcm.samples.size());
    EXPECT_NEAR(analyse(mp3).peak, analyse(pcm).peak, 0.05);
}

TEST(Effects, RenderLevelledWithoutClicksClippingOrDc) {
    // Layers shorter than others, a loud layer and a lopsided noise burst: the mix starts
    // and ends at silence, is levelled to its target as heard, and has no DC.
    const std::vector<Layer> layers = {
        {{Wave::Square, 0.05, 440.0, 880.0, 0.9, 0.9, 0.5}},
        {{Wave::Noise, 0.10, 2000.0, 100.0, 0.9, 0.0, 0.5}},
    };
    // 2205 samples is 0.10 s at 22050 Hz.
    const Pcm pcm = renderEffect(layers, 22050, -12.0);
    ASSERT_EQ(pcm.samples.size(), 2205u);
    // The first and last samples must be exactly zero.
    EXPECT_EQ(pcm.samples.front(), 0);
    EXPECT_EQ(pcm.samples.back(), 0);
    const Loudness heard = measure(asHeard(pcm));
    EXPECT_NEAR(heard.loudestDb, -12.0, 0.1);
    EXPECT_LE(heard.peakDb, CeilingDb + 0.05);
    EXPECT_LT(std::abs(heard.dcOffset), 0.0005);
    // A target whose peak would pass the ceiling gives way to the ceiling.
    const Loudness capped = measure(asHeard(renderEffect(layers, 22050, -1.0)));
    // With a target of -1 dB, the peak lands at CeilingDb and the loudest level stays under the -1
    // asked for.
    EXPECT_NEAR(capped.peakDb, CeilingDb, 0.1);
    EXPECT_LT(capped.loudestDb, -1.0);
}

}  // namespace
}  // namespace datagen
