#include "address_space_limit.h"
#include "audio/convert.h"
#include "audio/decode.h"
#include "audio/ogg_pages.h"
#include "sound_fixtures.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <tuple>

namespace {

using platform::audio::DecodeSound;
using platform::audio::PcmSound;
using namespace sound_fixtures;

// Why the file gives no sound; Loaded when it gives one.
SoundLoadResult DecodeFailure(std::span<const std::uint8_t> file, std::size_t memoryLimit = std::size_t{1} << 30) {
    platform::audio::SoundMemoryPool pool(memoryLimit);
    platform::audio::SoundMemoryShare memory(&pool);
    SoundLoadResult reason = SoundLoadResult::Loaded;
    const bool decoded = DecodeSound(file, memory, &reason).has_value();
    EXPECT_EQ(decoded, reason == SoundLoadResult::Loaded);
    return reason;
}

// Every sample of the output, left and right, lies within tolerance of the expected value.
void ExpectAllNear(const PcmSound& sound, int expected, int tolerance) {
    ASSERT_FALSE(sound.samples.empty());
    for (std::size_t i = 0; i < sound.samples.size(); ++i) {
        ASSERT_NEAR(sound.samples[i], expected, tolerance) << "sample " << i;
    }
}

TEST(WavDecode, SixteenBitStereoAtOutputRateIsKeptExactly) {
    const std::vector<std::int16_t> samples{0, 1, -1, 32767, -32768, 1234, 5, -5};
    const auto sound = DecodeSound(Wav16(samples));
    ASSERT_TRUE(sound);
    EXPECT_EQ(std::vector<std::int16_t>(sound->samples.begin(), sound->samples.end()), samples);
    EXPECT_EQ(sound->FrameCount(), 4u);
}

// A constant half-scale signal in each sample layout: 100 frames, each decoding to
// about 16384 on both channels.
struct LayoutCase {
    const char* name;
    std::uint16_t tag;
    int channels;
    int bits;
    Bytes frame;  // one frame of the constant signal
};

TEST(WavDecode, EverySampleLayoutGivesTheSameSignal) {
    double half64 = 0.5;
    Bytes double64(8);
    std::memcpy(double64.data(), &half64, 8);
    float half32 = 0.5f;
    Bytes float32(4);
    std::memcpy(float32.data(), &half32, 4);
    Bytes float32Stereo = float32;
    float32Stereo.insert(float32Stereo.end(), float32.begin(), float32.end());

    const LayoutCase cases[] = {
        {"8-bit unsigned mono", 1, 1, 8, {0xC0}},
        {"8-bit unsigned stereo", 1, 2, 8, {0xC0, 0xC0}},
        {"16-bit mono", 1, 1, 16, {0x00, 0x40}},
        {"24-bit stereo", 1, 2, 24, {0x00, 0x00, 0x40, 0x00, 0x00, 0x40}},
        {"32-bit integer mono", 1, 1, 32, {0x00, 0x00, 0x00, 0x40}},
        {"32-bit float stereo", 3, 2, 32, float32Stereo},
        {"64-bit float mono", 3, 1, 64, double64},
    };
    for (const LayoutCase& layout : cases) {
        SCOPED_TRACE(layout.name);
        Bytes data;
        for (int i = 0; i < 100; ++i) {
            data.insert(data.end(), layout.frame.begin(), layout.frame.end());
        }
        const auto sound = DecodeSound(Wav(layout.tag, layout.channels, 44100, layout.bits, data));
        ASSERT_TRUE(sound);
        EXPECT_EQ(sound->FrameCount(), 100u);
        ExpectAllNear(*sound, 16384, 2);
    }
}

TEST(WavDecode, NegativeFullScaleStaysInRange) {
    // 24-bit and 32-bit minimums must not wrap to positive on the way to 16 bits.
    Bytes data24;
    Bytes data32;
    for (int i = 0; i < 16; ++i) {
        data24.insert(data24.end(), {0x00, 0x00, 0x80});
        data32.insert(data32.end(), {0x00, 0x00, 0x00, 0x80});
    }
    for (const auto& file : {Wav(1, 1, 44100, 24, data24), Wav(1, 1, 44100, 32, data32)}) {
        const auto sound = DecodeSound(file);
        ASSERT_TRUE(sound);
        ExpectAllNear(*sound, -32768, 1);
    }
}

TEST(WavDecode, OtherRatesAreResampledKeepingPitchAndLength) {
    for (const int rate : {8000, 22050, 48000}) {
        SCOPED_TRACE(rate);
        const auto sound = DecodeSound(Wav16(Sine(rate, 1, rate, 440.0, 0.5), 1, rate));
        ASSERT_TRUE(sound);
        EXPECT_NEAR(static_cast<double>(sound->FrameCount()), 44100.0, 1.0);
        EXPECT_NEAR(MeasureFrequency(sound->samples, 0), 440.0, 3.0);
        EXPECT_NEAR(MeasureRms(sound->samples, 1), 0.5 / std::sqrt(2.0), 0.02);
    }
}

TEST(WavDecode, ChunksInAnyOrderWithOddPaddingAndExtensibleFormat) {
    const std::vector<std::int16_t> samples{100, -100, 200, -200};
    Bytes data;
    for (const auto s : samples) {
        PutU16(data, static_cast<std::uint16_t>(s));
    }
    // WAVE_FORMAT_EXTENSIBLE: 22 extra bytes, the real tag at the start of the GUID.
    Bytes extensible = FormatBody(0xFFFE, 2, 44100, 16);
    PutU16(extensible, 22);
    PutU16(extensible, 16);
    PutU32(extensible, 3);
    extensible.insert(extensible.end(),
                      {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
    Bytes chunks;
    PutChunk(chunks, "LIST", Bytes{'a', 'b', 'c'});  // odd size, padded
    PutChunk(chunks, "data", data);
    PutChunk(chunks, "fmt ", extensible);
    Bytes file = Riff(chunks);
    file.insert(file.end(), {'j', 'u', 'n', 'k'});  // past the RIFF size: ignored
    const auto sound = DecodeSound(file);
    ASSERT_TRUE(sound);
    EXPECT_EQ(std::vector<std::int16_t>(sound->samples.begin(), sound->samples.end()), samples);

    // The last chunk may come without its pad byte.
    Bytes unpadded;
    PutChunk(unpadded, "fmt ", FormatBody(1, 1, 44100, 8));
    PutChunk(unpadded, "data", Bytes{0x80, 0x80, 0x80}, false);
    const auto odd = DecodeSound(Riff(unpadded));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->FrameCount(), 3u);
}

TEST(WavDecode, BrokenFilesFail) {
    const Bytes goodData{1, 0, 2, 0, 3, 0, 4, 0};
    const Bytes good = Wav(1, 2, 44100, 16, goodData);
    ASSERT_TRUE(DecodeSound(good));

    Bytes dataTooLong = good;
    dataTooLong[good.size() - goodData.size() - 4] = 0xF0;  // data chunk size
    Bytes riffTooLong = good;
    riffTooLong[4] = static_cast<std::uint8_t>(riffTooLong[4] + 2);
    Bytes onlyData;
    PutChunk(onlyData, "data", goodData);
    Bytes onlyFormat;
    PutChunk(onlyFormat, "fmt ", FormatBody(1, 2, 44100, 16));
    Bytes shortFormat;
    PutChunk(shortFormat, "fmt ", Bytes(14, 1));
    PutChunk(shortFormat, "data", goodData);
    Bytes shortExtensible;
    PutChunk(shortExtensible, "fmt ", FormatBody(0xFFFE, 2, 44100, 16));
    PutChunk(shortExtensible, "data", goodData);

    constexpr auto damaged = SoundLoadResult::NotSound;
    constexpr auto unplayable = SoundLoadResult::UnsupportedFormat;
    const std::tuple<const char*, Bytes, SoundLoadResult> cases[] = {
        {"empty", {}, damaged},
        {"data chunk longer than the file", dataTooLong, damaged},
        {"RIFF size longer than the file", riffTooLong, damaged},
        {"no format chunk", Riff(onlyData), damaged},
        {"no data chunk", Riff(onlyFormat), damaged},
        {"format chunk too short", Riff(shortFormat), damaged},
        {"extensible format without its extension", Riff(shortExtensible), damaged},
        {"ADPCM", Wav(2, 2, 44100, 4, goodData), unplayable},
        {"12-bit PCM", Wav(1, 2, 44100, 12, goodData), unplayable},
        {"16-bit float", Wav(3, 2, 44100, 16, goodData), unplayable},
        {"no channels", Wav(1, 0, 44100, 16, goodData), unplayable},
        {"three channels", Wav(1, 3, 44100, 16, goodData), unplayable},
        {"rate 0", Wav(1, 2, 0, 16, goodData), unplayable},
        {"not WAVE", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, damaged},
    };
    for (const auto& [name, file, reason] : cases) {
        EXPECT_EQ(DecodeFailure(file), reason) << name;
        platform::audio::SoundMemoryShare unbounded;
        platform::audio::MemoryInput input(file);
        EXPECT_FALSE(platform::audio::DecodeWav(input, unbounded)) << name;
    }
}

TEST(WavDecode, EveryCutShortCopyFails) {
    Bytes chunks;
    PutChunk(chunks, "LIST", Bytes{'x'});
    PutChunk(chunks, "fmt ", FormatBody(1, 2, 44100, 24));
    PutChunk(chunks, "data", Bytes(60, 0x11));
    const Bytes file = Riff(chunks);
    ASSERT_TRUE(DecodeSound(file));
    for (std::size_t size = 0; size < file.size(); ++size) {
        const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(DecodeSound(prefix)) << "cut at " << size;
    }
}

TEST(CompressedDecode, VorbisAndMp3GiveTheEncodedSine) {
    struct Case {
        const char* name;
        Bytes file;
    };
    const auto stereo = Sine(44100, 2, 44100, 440.0, 0.5);
    const auto mono = Sine(22050, 1, 22050, 440.0, 0.5);
    const Case cases[] = {
        {"Vorbis stereo 44100 Hz", EncodeVorbis(stereo, 2, 44100)},
        {"Vorbis mono 22050 Hz", EncodeVorbis(mono, 1, 22050)},
        {"MP3 stereo 44100 Hz", EncodeMp3(stereo, 2, 44100)},
        {"MP3 mono 22050 Hz", EncodeMp3(mono, 1, 22050, 64)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.file.size(), 100u);
        const auto sound = DecodeSound(c.file);
        ASSERT_TRUE(sound);
        // Exact: the Ogg granule positions and the LAME tag tell the true length, and a
        // looped track must not carry the encoder's padding.
        EXPECT_EQ(sound->FrameCount(), 44100u);
        for (const int channel : {0, 1}) {
            EXPECT_NEAR(MeasureFrequency(sound->samples, channel), 440.0, 5.0);
            EXPECT_NEAR(MeasureRms(sound->samples, channel), 0.5 / std::sqrt(2.0), 0.04);
        }
    }
}

TEST(CompressedDecode, DamagedOrForeignBytesFail) {
    const auto stereo = Sine(4410, 2, 44100, 440.0, 0.5);
    const Bytes ogg = EncodeVorbis(stereo, 2, 44100);
    const Bytes mp3 = EncodeMp3(stereo, 2, 44100);
    ASSERT_TRUE(DecodeSound(ogg));
    ASSERT_TRUE(DecodeSound(mp3));

    Bytes oggHeadersOnly(ogg.begin(), ogg.begin() + 60);
    Bytes id3Only{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
    Bytes syncThenNoise{0xFF, 0xFB, 0x90, 0x00};
    syncThenNoise.resize(300, 0x00);
    Bytes text(64, 'x');
    const std::pair<const char*, Bytes> cases[] = {
        {"Ogg cut inside its headers", oggHeadersOnly},
        {"Ogg signature and nothing else", Bytes{'O', 'g', 'g', 'S'}},
        {"ID3 tag without audio", id3Only},
        {"one MPEG frame header and zeros", syncThenNoise},
        {"text", text},
    };
    for (const auto& [name, file] : cases) {
        EXPECT_EQ(DecodeFailure(file), SoundLoadResult::NotSound) << name;
    }
    const Bytes threeChannels = EncodeVorbis(Sine(4410, 3, 44100, 440.0, 0.5), 3, 44100);
    ASSERT_GT(threeChannels.size(), 100u);
    EXPECT_EQ(DecodeFailure(threeChannels), SoundLoadResult::UnsupportedFormat) << "Vorbis in three channels";
}

// A short MP3 whose LAME tag claims `frames` MPEG frames.
Bytes Mp3ClaimingFrames(std::uint32_t frames) {
    Bytes mp3 = EncodeMp3(Sine(4410, 2, 44100, 440.0, 0.5), 2, 44100);
    const auto tag = std::search(mp3.begin(), mp3.end(), std::begin("Info"), std::end("Info") - 1);
    EXPECT_NE(tag, mp3.end()) << "no Info tag";
    if (tag != mp3.end()) {
        const auto count = tag + 8;  // after the name and the flags, big-endian
        for (int i = 0; i < 4; ++i) count[i] = static_cast<std::uint8_t>(frames >> (24 - 8 * i));
    }
    return mp3;
}

// Small files that claim huge sounds: each would make the decoder build gigabytes. Each is
// refused for what it asks.
TEST(SoundBounds, FilesClaimingHugeSoundsAreRefused) {
    const Bytes oneByteAtEach(601, 0x80);
    constexpr auto unplayable = SoundLoadResult::UnsupportedFormat;
    const std::tuple<const char*, Bytes, SoundLoadResult> refused[] = {
        {"44 bytes at 1 Hz", Wav(1, 1, 1, 8, {}), unplayable},
        {"below the lowest rate", Wav(1, 1, platform::audio::MinSourceRate - 1, 8, Bytes(100, 0x80)), unplayable},
        {"above the highest rate", Wav(1, 2, platform::audio::MaxSourceRate + 1, 16, Bytes(400, 0)), unplayable},
        {"longer than ten minutes at the lowest rate", Wav(1, 1, 1000, 8, Bytes(601'000, 0x80)),
         SoundLoadResult::TooLong},
        {"24-bit, longer than ten minutes", Wav(1, 1, 1000, 24, Bytes(3 * 601'000, 0)), SoundLoadResult::TooLong},
        // 1152 samples a frame: 23,000 frames are 10 min 1 s.
        {"an MP3 tagged longer than ten minutes", Mp3ClaimingFrames(23'000), SoundLoadResult::TooLong},
    };
    ASSERT_EQ(Wav(1, 1, 1, 8, {}).size(), 44u);
    for (const auto& [name, file, reason] : refused) {
        EXPECT_EQ(DecodeFailure(file), reason) << name;
    }
    EXPECT_EQ(DecodeFailure(Mp3ClaimingFrames(22'900)), SoundLoadResult::Loaded) << "an MP3 tagged 9 min 58 s";
    EXPECT_EQ(DecodeFailure(Wav(1, 1, 1000, 8, Bytes(10'000, 0x80)), 100'000), SoundLoadResult::TooMuchMemory);
    const std::pair<const char*, Bytes> kept[] = {
        {"the lowest rate", Wav(1, 1, platform::audio::MinSourceRate, 8, oneByteAtEach)},
        {"the highest rate", Wav(1, 2, platform::audio::MaxSourceRate, 16, Bytes(4000, 0))},
    };
    for (const auto& [name, file] : kept) {
        EXPECT_TRUE(DecodeSound(file)) << name;
    }
}

// Compressed decoders feed the converter piece by piece: it stops a sound at its limit,
// before the resampler holds the excess.
TEST(SoundBounds, ConverterStopsAtTheLongestSound) {
    using platform::audio::MaxSoundFrames;
    using platform::audio::PcmConverter;
    platform::audio::SoundMemoryShare memory;
    platform::audio::PcmBuilder output(memory);
    const auto converter = PcmConverter::Create(AUDIO_U8, 1, 1000, output);
    ASSERT_TRUE(converter);
    const std::uint64_t limitAt1000Hz = MaxSoundFrames * 1000 / 44100;
    const std::vector<std::uint8_t> second(1000, 0x80);
    std::uint64_t fed = 0;
    while (fed + second.size() <= limitAt1000Hz) {
        ASSERT_TRUE(converter->Put(second.data(), second.size())) << fed;
        fed += second.size();
    }
    EXPECT_FALSE(converter->TooLong());
    EXPECT_FALSE(converter->Put(second.data(), second.size()));
    EXPECT_TRUE(converter->TooLong());
    EXPECT_LE(output.Size(), MaxSoundFrames * 2);

    EXPECT_FALSE(PcmConverter::Create(AUDIO_S16SYS, 3, 44100, output));
    EXPECT_FALSE(PcmConverter::Create(AUDIO_S16SYS, 2, 999, output));
}

// Music-sized files damaged past their first frames: the first kilobytes of a real track,
// then noise. They fail whatever their size, as the same file cut short does.
TEST(CompressedDecode, NoiseAfterTheFirstKilobytesFails) {
    const auto stereo = Sine(8 * 44100, 2, 44100, 440.0, 0.5);
    std::uint32_t seed = 12345;
    Bytes noise(400'000);
    for (auto& byte : noise) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    const std::pair<const char*, Bytes> tracks[] = {
        {"MP3", EncodeMp3(stereo, 2, 44100, 320)},
        {"Ogg Vorbis", EncodeVorbis(stereo, 2, 44100)},
    };
    for (const auto& [name, track] : tracks) {
        ASSERT_TRUE(DecodeSound(track)) << name;
        Bytes damaged(track.begin(), track.begin() + 4096);
        damaged.insert(damaged.end(), noise.begin(), noise.end());
        EXPECT_FALSE(DecodeSound(damaged)) << name;
    }
}

// A sound's tags are never read: whatever they hold, the sound is the same, and the
// decoder holds no memory for them.
TEST(SoundTags, TaggedFilesGiveTheSamplesOfTheSameFileWithoutTags) {
    const auto first = Sine(11025, 2, 44100, 440.0, 0.5);
    const auto second = Sine(22050, 2, 44100, 660.0, 0.3);
    const Bytes ogg = EncodeVorbis(first, 2, 44100);
    const Bytes mp3 = EncodeMp3(first, 2, 44100);
    const auto chained = [&](std::size_t tagBytes) {
        Bytes file = EncodeVorbis(first, 2, 44100, tagBytes);
        const Bytes link = EncodeVorbis(second, 2, 44100, tagBytes, 99);
        file.insert(file.end(), link.begin(), link.end());
        return file;
    };
    const std::tuple<const char*, Bytes, Bytes> cases[] = {
        {"a short comment", EncodeVorbis(first, 2, 44100, 10), ogg},
        {"a comment over a few pages", EncodeVorbis(first, 2, 44100, 200'000), ogg},
        {"a comment past the bound on other packets",
         EncodeVorbis(first, 2, 44100, platform::audio::MaxVorbisPacketBytes + 1000), ogg},
        {"two chained links, each with a comment", chained(300'000), chained(0)},
        {"an MP3 behind an ID3v2 tag", WithId3Tag(mp3, 200'000), mp3},
    };
    for (const auto& [name, tagged, plain] : cases) {
        SCOPED_TRACE(name);
        const auto expected = DecodeSound(plain);
        ASSERT_TRUE(expected);
        const auto sound = DecodeSound(tagged);
        ASSERT_TRUE(sound);
        EXPECT_TRUE(sound->samples == expected->samples);
    }
}

// Bytes of the C library's heap in use.
std::size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Bytes in memory that note the most heap in use at any read: the decoders read as they
// go, so this sees what they hold while they work.
class HeapWatchingInput final : public platform::audio::SoundInput {
public:
    explicit HeapWatchingInput(std::span<const std::uint8_t> bytes) : SoundInput(bytes.size()), bytes_(bytes) {}
    std::size_t Peak() const { return peak_; }

private:
    std::size_t ReadAt(std::uint64_t offset, void* destination, std::size_t count) override {
        peak_ = std::max(peak_, HeapInUse());
        std::memcpy(destination, bytes_.data() + offset, count);
        return count;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t peak_ = 0;
};

TEST(SoundTags, ATagOfMegabytesCostsTheDecoderNoMemory) {
    {
        const std::size_t before = HeapInUse();
        const std::vector<char> probe(std::size_t{8} << 20, 1);
        if (HeapInUse() < before + probe.size()) {
            GTEST_SKIP() << "the heap is not the C library's (a sanitizer's)";
        }
    }
    constexpr std::size_t TagBytes = std::size_t{16} << 20;
    const auto stereo = Sine(44100, 2, 44100, 440.0, 0.5);
    const std::pair<const char*, Bytes> files[] = {
        {"Ogg Vorbis with one comment", EncodeVorbis(stereo, 2, 44100, TagBytes)},
        {"MP3 behind an ID3v2 TXXX frame", WithId3Tag(EncodeMp3(stereo, 2, 44100), TagBytes)},
    };
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        HeapWatchingInput input(file);
        const std::size_t before = HeapInUse();
        platform::audio::SoundMemoryShare memory;
        const auto sound = DecodeSound(input, memory);
        ASSERT_TRUE(sound);
        EXPECT_EQ(sound->FrameCount(), 44100u);
        // The libraries' own state and a page or two of the file: some hundred kilobytes.
        EXPECT_LT(input.Peak() - before, std::size_t{4} << 20);
    }
}

// Vorbis fields, least significant bit first.
class BitWriter {
public:
    void Put(std::uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i, ++used_) {
            if (used_ % 8 == 0) bytes_.push_back(0);
            bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (value >> i & 1U) << (used_ % 8));
        }
    }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    std::size_t used_ = 0;
};

// The setup header with 32 more codebooks in front, each of 8,388,607 entries whose codes
// all take 23 bits, told in a few bytes: the library spreads each into a table of 8 MiB or
// more as it reads it.
Bytes WithHugeCodebooks(const Bytes& setup) {
    constexpr unsigned Added = 32;
    BitWriter out;
    for (std::size_t i = 0; i < 7; ++i) out.Put(setup[i], 8);
    out.Put(setup[7] + Added, 8);
    for (unsigned book = 0; book < Added; ++book) {
        out.Put(0x564342, 24);
        out.Put(1, 16);               // dimensions
        out.Put((1U << 23) - 1, 24);  // entries
        out.Put(1, 1);                // lengths given as runs:
        out.Put(23 - 1, 5);           // from 23 bits,
        out.Put((1U << 23) - 1, 23);  // all the entries in one
        out.Put(0, 4);                // no values
    }
    for (std::size_t bit = 64; bit < setup.size() * 8; ++bit) out.Put(setup[bit / 8] >> (bit % 8) & 1U, 1);
    return out.bytes();
}

// What no real file holds is refused before the library unpacks it, and says so: a header
// past the bound on packets, codebooks past the bound on their tables.
TEST(SoundTags, OversizeVorbisHeadersAreRefusedForTheirSize) {
    const Bytes ogg = EncodeVorbis(Sine(4410, 2, 44100, 440.0, 0.5), 2, 44100);
    const auto setupOfMegabytes = [](Bytes setup) {
        setup.resize(platform::audio::MaxVorbisPacketBytes + 1, 0);  // past its framing bit: never read
        return setup;
    };
    const std::pair<const char*, Bytes> cases[] = {
        {"a setup header of more than 1 MiB", WithVorbisHeader(ogg, 2, setupOfMegabytes)},
        {"codebooks of more than 256 MiB", WithVorbisHeader(ogg, 2, WithHugeCodebooks)},
    };
    for (const auto& [name, file] : cases) {
        EXPECT_EQ(DecodeFailure(file), SoundLoadResult::PacketTooLarge) << name;
    }
    // The same header with nothing past the bound decodes.
    EXPECT_EQ(DecodeFailure(WithVorbisHeader(ogg, 2, [](Bytes setup) { return setup; })), SoundLoadResult::Loaded);
}

#if ADDRESS_SPACE_CAN_BE_LIMITED
// Run in a child: limits the address space to what is in use and 24 MiB more, then
// decodes the file. 0 when it gives its second of sound, 1 when it gives none.
int DecodeUnderALimit(const Bytes& file) {
    // The decoded second and what a decode leaves the libraries, with room to spare.
    if (!LimitAddressSpaceToInUsePlus(std::size_t{24} << 20)) {
        return 2;
    }
    const auto sound = DecodeSound(file);
    return sound && sound->FrameCount() == 44100 ? 0 : 1;
}
#endif

// The libraries would gather the tag, then copy it (a C library call that the Vorbis
// library does not check then fails as a crash): under a limit that leaves less room
// than the tag takes, the sound still decodes.
TEST(SoundTags, ATagLargerThanTheMemoryLeftCostsNothing) {
#if !ADDRESS_SPACE_CAN_BE_LIMITED
    GTEST_SKIP() << "an address-space limit cannot be set under a sanitizer";
#else
    // Each made in the child alone.
    const auto stereo = [] { return Sine(44100, 2, 44100, 440.0, 0.5); };
    constexpr std::size_t TagBytes = std::size_t{40} << 20;
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(DecodeUnderALimit(EncodeVorbis(stereo(), 2, 44100, TagBytes))), ::testing::ExitedWithCode(0),
                "")
        << "Ogg Vorbis with one comment";
    EXPECT_EXIT(std::_Exit(DecodeUnderALimit(WithId3Tag(EncodeMp3(stereo(), 2, 44100), TagBytes))),
                ::testing::ExitedWithCode(0), "")
        << "MP3 behind an ID3v2 TXXX frame";
    GTEST_FLAG_SET(death_test_style, style);
#endif
}

// Where the library would unpack codebooks of more than the memory left, it is not let to.
TEST(SoundTags, CodebooksLargerThanTheMemoryLeftAreRefusedWithoutACrash) {
#if !ADDRESS_SPACE_CAN_BE_LIMITED
    GTEST_SKIP() << "an address-space limit cannot be set under a sanitizer";
#else
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(DecodeUnderALimit(
                    WithVorbisHeader(EncodeVorbis(Sine(44100, 2, 44100, 440.0, 0.5), 2, 44100), 2, WithHugeCodebooks))),
                ::testing::ExitedWithCode(1), "");
    GTEST_FLAG_SET(death_test_style, style);
#endif
}

}  // namespace
