// A sound converted piece by piece must sound as one conversion of the whole: the same
// samples, of the same length, however the decoder cuts it up and however long it is.
#include "audio/convert.h"
#include "audio/decode.h"
#include "sound_fixtures.h"

#include <gtest/gtest.h>
#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

using platform::audio::OutputChannels;
using platform::audio::OutputFramesOf;
using platform::audio::OutputRate;
using platform::audio::PcmConverter;
using Samples = std::vector<std::int16_t>;
using namespace sound_fixtures;

// SDL's converter handed the whole sound in one go, with silence after it so that the
// resampler lets go of the sound's last frames, cut to the sound's length.
Samples ConvertWhole(const Samples& sound, int channels, int rate) {
    Samples input = sound;
    input.resize(sound.size() + static_cast<std::size_t>((rate / 5 + 2048) * channels), 0);
    SDL_AudioStream* stream =
        SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(channels), rate, AUDIO_S16SYS, OutputChannels, OutputRate);
    if (stream == nullptr) {
        ADD_FAILURE() << SDL_GetError();
        return {};
    }
    Samples output;
    if (SDL_AudioStreamPut(stream, input.data(), static_cast<int>(input.size() * sizeof(std::int16_t))) == 0 &&
        SDL_AudioStreamFlush(stream) == 0) {
        output.resize(static_cast<std::size_t>(SDL_AudioStreamAvailable(stream)) / sizeof(std::int16_t));
        const int got =
            SDL_AudioStreamGet(stream, output.data(), static_cast<int>(output.size() * sizeof(std::int16_t)));
        output.resize(static_cast<std::size_t>(std::max(got, 0)) / sizeof(std::int16_t));
    }
    SDL_FreeAudioStream(stream);
    const std::size_t wanted =
        static_cast<std::size_t>(OutputFramesOf(sound.size() / static_cast<std::size_t>(channels), rate)) *
        OutputChannels;
    EXPECT_GE(output.size(), wanted) << "the reference itself falls short";
    output.resize(wanted);
    return output;
}

// The converter under test, fed `feedFrames` source frames per Put (0: all at once), as the
// decoders feed it: WAV data whole, Ogg and MP3 a decoded buffer at a time.
Samples ConvertFed(const Samples& sound, int channels, int rate, std::size_t feedFrames,
                   std::uint64_t pieceOutputFrames) {
    platform::audio::SoundMemoryShare memory;
    platform::audio::PcmBuilder builder(memory);
    const auto converter = PcmConverter::Create(AUDIO_S16SYS, channels, rate, builder, pieceOutputFrames);
    if (!converter) {
        ADD_FAILURE() << "no converter";
        return {};
    }
    const std::size_t feed = feedFrames == 0 ? sound.size() : feedFrames * static_cast<std::size_t>(channels);
    for (std::size_t first = 0; first < sound.size(); first += feed) {
        const std::size_t count = std::min(feed, sound.size() - first);
        if (!converter->Put(sound.data() + first, count * sizeof(std::int16_t))) {
            ADD_FAILURE() << "Put refused at sample " << first;
            return {};
        }
    }
    if (!converter->Finish()) {
        ADD_FAILURE() << "Finish failed";
        return {};
    }
    auto built = builder.Build();
    return built ? Samples(built->samples.begin(), built->samples.end()) : Samples{};
}

// SDL turns its float samples into 16 bits by a path that depends on its buffer's
// alignment: 1 apart is its own rounding, more is a different sound.
void ExpectSameSound(std::span<const std::int16_t> actual, std::span<const std::int16_t> expected) {
    ASSERT_EQ(actual.size(), expected.size());
    std::size_t off = 0;
    std::size_t first = 0;
    int largest = 0;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const int difference = std::abs(actual[i] - expected[i]);
        if (difference > 1 && off++ == 0) {
            first = i;
        }
        largest = std::max(largest, difference);
    }
    EXPECT_EQ(off, 0u) << "from output frame " << first / OutputChannels << ", largest difference " << largest;
}

// Two tones, different on each channel, so that a shift or a swap shows.
Samples Tones(std::size_t frames, int channels, int rate) {
    const Samples low = Sine(static_cast<int>(frames), 1, rate, 440.0, 0.5);
    const Samples high = Sine(static_cast<int>(frames), 1, rate, 3001.0, 0.3);
    Samples sound;
    for (std::size_t i = 0; i < frames; ++i) {
        sound.push_back(static_cast<std::int16_t>(low[i] + high[i]));
        if (channels == 2) {
            sound.push_back(static_cast<std::int16_t>(low[i] - high[i]));
        }
    }
    return sound;
}

TEST(SoundConvert, PiecesGiveTheWholeConversionAtEveryRate) {
    // Small pieces, so that a short sound spans many of them.
    constexpr std::uint64_t PieceOutputFrames = 4096;
    // The usual rates, odd ones, the bounds, and one where the filter's reach in source
    // frames comes out one short if worked out in float.
    const int rates[] = {
        platform::audio::MinSourceRate, 8000, 11025, 16000, 22050, 32000, 37800, 44099, 44100, 48000, 96000, 177692,
        platform::audio::MaxSourceRate};
    // Whole (WAV), a few frames at a time, and the buffers of the Ogg and MP3 decoders.
    const std::size_t feeds[] = {0, 7, 4096, 8192};
    for (const int rate : rates) {
        for (const int channels : {1, 2}) {
            // Half a second, and at the lowest rates more than the resampler keeps back.
            const Samples sound = Tones(static_cast<std::size_t>(rate) / 2 + 4000, channels, rate);
            const Samples whole = ConvertWhole(sound, channels, rate);
            for (const std::size_t feed : feeds) {
                SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(channels) + " channels, fed " +
                             std::to_string(feed) + " frames at a time");
                ExpectSameSound(ConvertFed(sound, channels, rate, feed, PieceOutputFrames), whole);
            }
        }
    }
}

// The pieces of the real size, through the WAV decoder: a 48 kHz track of 13 s crosses
// two of their edges.
TEST(SoundConvert, LongWavAt48kHzDecodesAsOneConversion) {
    const Samples sound = Tones(48000 * 13, 2, 48000);
    const auto decoded = platform::audio::DecodeSound(Wav16(sound, 2, 48000));
    ASSERT_TRUE(decoded);
    ExpectSameSound(decoded->samples, ConvertWhole(sound, 2, 48000));
}

// What libvorbisfile and libmpg123 decode from a file, at its own rate, 16-bit interleaved.
using FileCloser = decltype([](std::FILE* file) { std::fclose(file); });

std::unique_ptr<std::FILE, FileCloser> FileHolding(const Bytes& bytes) {
    std::unique_ptr<std::FILE, FileCloser> file(std::tmpfile());
    if (file && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() &&
        std::fseek(file.get(), 0, SEEK_SET) == 0) {
        return file;
    }
    ADD_FAILURE() << "no scratch file";
    return nullptr;
}

Samples DecodeVorbisAsIs(const Bytes& ogg) {
    const auto file = FileHolding(ogg);
    OggVorbis_File vorbis;
    if (!file || ov_open_callbacks(file.get(), &vorbis, nullptr, 0, OV_CALLBACKS_NOCLOSE) != 0) {
        ADD_FAILURE() << "not Ogg Vorbis";
        return {};
    }
    Samples samples;
    std::int16_t buffer[4096];
    int link = 0;
    long got = 0;
    while ((got = ov_read(&vorbis, reinterpret_cast<char*>(buffer), sizeof buffer, 0, 2, 1, &link)) > 0) {
        samples.insert(samples.end(), buffer, buffer + got / 2);
    }
    ov_clear(&vorbis);
    return samples;
}

Samples DecodeMp3AsIs(const Bytes& mp3, int rate, int channels) {
    const auto file = FileHolding(mp3);
    mpg123_init();
    mpg123_handle* decoder = mpg123_new(nullptr, nullptr);
    Samples samples;
    if (file && decoder != nullptr) {
        mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        mpg123_format_none(decoder);
        mpg123_format(decoder, rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_SIGNED_16);
        if (mpg123_open_fd(decoder, fileno(file.get())) == MPG123_OK) {
            std::int16_t buffer[4096];
            std::size_t done = 0;
            int result = MPG123_OK;
            while (result == MPG123_OK || result == MPG123_NEW_FORMAT) {
                result = mpg123_read(decoder, buffer, sizeof buffer, &done);
                samples.insert(samples.end(), buffer, buffer + done / 2);
            }
            EXPECT_EQ(result, MPG123_DONE);
            mpg123_close(decoder);
        }
    }
    mpg123_delete(decoder);
    return samples;
}

// The Ogg and MP3 decoders hand the converter a decoded buffer at a time.
TEST(SoundConvert, OggAndMp3At48kHzDecodeAsOneConversion) {
    struct Case {
        const char* name;
        Bytes file;
        Samples atOwnRate;
    };
    const Samples sound = Tones(48000 * 3, 2, 48000);
    const Bytes ogg = EncodeVorbis(sound, 2, 48000);
    const Bytes mp3 = EncodeMp3(sound, 2, 48000);
    const Case cases[] = {
        {"Ogg Vorbis", ogg, DecodeVorbisAsIs(ogg)},
        {"MP3", mp3, DecodeMp3AsIs(mp3, 48000, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.atOwnRate.empty());
        const auto decoded = platform::audio::DecodeSound(c.file);
        ASSERT_TRUE(decoded);
        ExpectSameSound(decoded->samples, ConvertWhole(c.atOwnRate, 2, 48000));
    }
}

}  // namespace
