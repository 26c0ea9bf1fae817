// What decoded sounds cost in memory: each is gathered in blocks and copied once into its
// exact size, all of them together draw on one pool, and a batch of files is decoded side
// by side into the same sounds as one by one.
#include "archive/archive_fixture.h"
#include "archive/data_file_routing.h"
#include "audio/audio.h"
#include "audio/convert.h"
#include "audio/decode.h"
#include "audio/served_input.h"
#include "files/file_layer.h"
#include "platform/inspect.h"
#include "platform/kit.h"
#include "platform/sound_batch.h"
#include "scratch_dir.h"
#include "sound_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>
#include <string>

namespace {

using platform::audio::DecodeSound;
using platform::audio::PcmBuilder;
using platform::audio::SoundMemoryPool;
using platform::audio::SoundMemoryShare;
using namespace sound_fixtures;

std::vector<std::int16_t> Ramp(std::size_t count, int start = 0) {
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<std::int16_t>((static_cast<int>(i) + start) % 30000);
    }
    return samples;
}

TEST(PcmBuilder, KeepsEverySampleAcrossBlocksAndCutsOrPads) {
    constexpr std::size_t Block = std::size_t{1} << 19;  // samples of one block
    SoundMemoryShare memory;
    PcmBuilder builder(memory);
    const auto first = Ramp(Block - 6);
    const auto second = Ramp(Block + 10, 7);
    ASSERT_TRUE(builder.Append(first.data(), first.size()));
    ASSERT_TRUE(builder.Append(second.data(), second.size()));
    ASSERT_EQ(builder.Size(), 2 * Block + 4);
    ASSERT_TRUE(builder.Resize(Block + 2));  // back into the second block
    ASSERT_TRUE(builder.Resize(Block + 8));  // padded with silence, not with what was cut
    const auto sound = builder.Build();
    ASSERT_TRUE(sound);
    std::vector<std::int16_t> expected = first;
    expected.insert(expected.end(), second.begin(), second.begin() + 8);
    expected.resize(Block + 8, 0);
    EXPECT_EQ(std::vector<std::int16_t>(sound->samples.begin(), sound->samples.end()), expected);
    EXPECT_EQ(sound->memory.Bytes(), expected.size() * sizeof(std::int16_t));
}

// Two seconds of each kind of file, every one needing resampling or a new channel.
std::vector<std::pair<const char*, Bytes>> TwoSecondFiles() {
    return {
        {"8-bit WAV at 4000 Hz", Wav(1, 1, 4000, 8, Bytes(8000, 0xA0))},
        {"24-bit WAV at 22050 Hz", Wav(1, 2, 22050, 24, Bytes(2 * 22050 * 6, 0x10))},
        {"Ogg Vorbis", EncodeVorbis(Sine(2 * 22050, 1, 22050, 440.0, 0.5), 1, 22050)},
        {"MP3", EncodeMp3(Sine(2 * 44100, 1, 44100, 440.0, 0.5), 1, 44100, 64)},
    };
}

TEST(SoundMemory, SoundsDrawOnThePoolUntilItIsOutAndGiveBackWhenTheyGo) {
    for (const auto& [name, file] : TwoSecondFiles()) {
        SCOPED_TRACE(name);
        const auto alone = DecodeSound(file);
        ASSERT_TRUE(alone);
        const std::size_t bytes = alone->samples.size() * sizeof(std::int16_t);

        // Room for one and a half of the sound: the first fits, the second is stopped by
        // the pool, not by its file, and gives back what it had taken.
        SoundMemoryPool pool(bytes * 3 / 2);
        SoundMemoryShare firstShare(&pool);
        auto first = DecodeSound(file, firstShare);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->samples, alone->samples);
        EXPECT_FALSE(firstShare.Refused());
        EXPECT_EQ(pool.InUse(), bytes);
        {
            SoundMemoryShare secondShare(&pool);
            EXPECT_FALSE(DecodeSound(file, secondShare));
            EXPECT_TRUE(secondShare.Refused());
        }
        EXPECT_EQ(pool.InUse(), bytes);

        first.reset();
        EXPECT_EQ(pool.InUse(), 0u);
        SoundMemoryShare thirdShare(&pool);
        EXPECT_TRUE(DecodeSound(file, thirdShare));
    }
    // A damaged file fails as damaged, whatever room there is.
    SoundMemoryPool pool(1 << 20);
    SoundMemoryShare damagedShare(&pool);
    const Bytes wav = Wav(1, 1, 4000, 8, Bytes(8000, 0xA0));
    EXPECT_FALSE(DecodeSound(Bytes(wav.begin(), wav.end() - 1), damagedShare));
    EXPECT_FALSE(damagedShare.Refused());
    EXPECT_EQ(pool.InUse(), 0u);
}

TEST(SoundMemory, AWavHeaderGivesTheExactLengthOfItsSound) {
    Bytes double64(8);
    const double half = 0.5;
    std::memcpy(double64.data(), &half, 8);
    Bytes floats;
    for (int i = 0; i < 48000; ++i) floats.insert(floats.end(), double64.begin(), double64.end());
    const std::pair<const char*, Bytes> cases[] = {
        {"8-bit mono at 4000 Hz", Wav(1, 1, 4000, 8, Bytes(12345, 0x80))},
        {"16-bit stereo at the output rate", Wav16(Ramp(2 * 4410), 2, 44100)},
        {"24-bit stereo at 22050 Hz, past one piece of widening", Wav(1, 2, 22050, 24, Bytes(70001 * 6, 0x20))},
        {"64-bit float mono at 48000 Hz", Wav(3, 1, 48000, 64, floats)},
    };
    for (const auto& [name, file] : cases) {
        const auto sound = DecodeSound(file);
        ASSERT_TRUE(sound) << name;
        EXPECT_EQ(platform::audio::WavOutputSamples(file), sound->samples.size()) << name;
    }
    EXPECT_EQ(platform::audio::WavOutputSamples(EncodeVorbis(Sine(4410, 1, 44100, 440.0, 0.5), 1, 44100)), 0u);
    EXPECT_EQ(platform::audio::WavOutputSamples(Wav(1, 1, 1000, 8, Bytes(601'000, 0x80))), 0u) << "over ten minutes";
}

// The kit's batch load on the silent sink: files read in order, decoded side by side.
class KitSoundBatch : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("MURUKUNO_HEADLESS", "1", 1);
        platform::InitSound(true);
    }
    void TearDown() override { platform::ShutdownSound(); }

    // Plays the handle once from the start and tells how long it lasts, in milliseconds.
    static int PlayedMilliseconds(int handle) {
        EXPECT_EQ(StartSound(handle, PlayOnce, 1), 0);
        int elapsed = 0;
        while (IsSoundPlaying(handle) == 1 && elapsed < 10000) {
            platform::inspect::AdvanceClock(10);
            elapsed += 10;
        }
        return elapsed;
    }

    ScratchDir scratch_;
    CurrentDirectoryScope inScratch_{scratch_.path()};
};

TEST_F(KitSoundBatch, EachFileGetsItsOwnSoundOrFailsAsAloneWouldFail) {
    const Bytes mp3 = EncodeMp3(Sine(44100, 2, 44100, 440.0, 0.5), 2, 44100, 128);
    Bytes damaged(mp3.begin(), mp3.begin() + 4096);
    for (int i = 0; i < 100000; ++i) damaged.push_back(static_cast<std::uint8_t>(i * 7919 >> 3));
    const auto write = [this](const char* name, const Bytes& bytes) {
        return scratch_.Write(name, std::string(bytes.begin(), bytes.end()));
    };
    write("a.wav", Wav16(std::vector<std::int16_t>(2 * 44100 * 3 / 10, 100)));  // 300 ms
    write("b.ogg", EncodeVorbis(Sine(22050, 1, 22050, 440.0, 0.5), 1, 22050));  // 1000 ms
    write("c.mp3", damaged);
    write("d.wav", Wav(1, 1, 8000, 8, Bytes(4000, 0x90)));     // 500 ms
    write("e.wav", Wav(1, 1, 1000, 8, Bytes(601'000, 0x80)));  // 10 min 1 s
    // A sound's start, and a hole up to one byte past the largest file.
    std::filesystem::resize_file(write("f.wav", mp3), MaxDataFileBytes + 1ULL);

    const char* const paths[] = {"a.wav", "missing.wav", "b.ogg", "c.mp3", "d.wav", "e.wav", "f.wav", nullptr};
    constexpr int count = 8;
    int handles[count] = {};
    SoundLoadResult results[count] = {};
    LoadSoundFiles(paths, count, 3, handles, results);
    using enum SoundLoadResult;
    const SoundLoadResult expected[count] = {Loaded, Missing, Loaded, NotSound, Loaded, TooLong, FileTooLarge, Missing};
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(results[i], expected[i]) << i;
        EXPECT_EQ(handles[i] >= 0, expected[i] == Loaded) << i;
    }
    EXPECT_EQ(platform::inspect::LiveSoundCount(), 3);
    EXPECT_EQ(PlayedMilliseconds(handles[0]), 300);
    EXPECT_EQ(PlayedMilliseconds(handles[2]), 1000);
    EXPECT_EQ(PlayedMilliseconds(handles[4]), 500);
    EXPECT_EQ(LoadSoundFile("c.mp3", 3, -1), -1);
    EXPECT_EQ(LastSoundLoadResult(), NotSound);
    EXPECT_GE(LoadSoundFile("a.wav", 3, -1), 0);
    EXPECT_EQ(LastSoundLoadResult(), Loaded);
}

// Refused before any of them is decoded: two sounds of nearly ten minutes fit the bound,
// three do not, and the batch is given up for all of them.
TEST_F(KitSoundBatch, ABatchGivenUpForMemoryTellsEveryFileSo) {
    const auto write = [this](const char* name, const Bytes& bytes) {
        scratch_.Write(name, std::string(bytes.begin(), bytes.end()));
    };
    write("long.wav", Wav(1, 1, 4000, 8, Bytes(590 * 4000, 0x80)));
    write("short.wav", Wav(1, 1, 8000, 8, Bytes(400, 0x90)));
    const char* const paths[] = {"short.wav", "long.wav", "long.wav", "long.wav", "missing.wav"};
    int handles[5] = {};
    SoundLoadResult results[5] = {};
    LoadSoundFiles(paths, 5, 3, handles, results);
    EXPECT_EQ(handles[3], SoundsNeedTooMuchMemory);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(results[i], SoundLoadResult::TooMuchMemory) << i;
        EXPECT_LT(handles[i], 0) << i;
    }
    EXPECT_EQ(platform::inspect::LiveSoundCount(), 0);
}

// ---------------------------------------------------------------------------------------
// Sounds from an archive: packed files decoded a piece at a time as they are read.
// ---------------------------------------------------------------------------------------

// The stream of a packed entry that makes `data` from literals alone, the escape doubled.
Bytes LiteralStream(const Bytes& data) {
    constexpr std::uint8_t escape = 0xA5;
    Bytes stream(9, escape);
    for (const std::uint8_t byte : data) {
        stream.push_back(byte);
        if (byte == escape) stream.push_back(byte);
    }
    fixture::Put32(stream, 0, static_cast<std::uint32_t>(data.size()));
    fixture::Put32(stream, 4, static_cast<std::uint32_t>(stream.size()));
    return stream;
}

// The stream that makes `head` and then zeros up to `size` bytes: literals, then matches
// from one byte back, as a packer writes silence.
Bytes SilenceStream(Bytes head, std::uint32_t size) {
    head.push_back(0);
    Bytes stream = LiteralStream(head);
    const std::uint8_t escape = stream[8];
    for (std::uint32_t left = size - static_cast<std::uint32_t>(head.size()); left > 0;) {
        const std::uint32_t length = std::min<std::uint32_t>(left, 8195);
        if (length < 4) {
            stream.insert(stream.end(), length, 0);
            break;
        }
        const std::uint32_t value = ((length - 4) & 31) << 3 | 4;  // a length byte, a 1-byte distance
        stream.push_back(escape);
        stream.push_back(static_cast<std::uint8_t>(value < escape ? value : value + 1));
        stream.push_back(static_cast<std::uint8_t>((length - 4) >> 5));
        stream.push_back(0);
        left -= length;
    }
    fixture::Put32(stream, 0, size);
    fixture::Put32(stream, 4, static_cast<std::uint32_t>(stream.size()));
    return stream;
}

// The kit's batch over the real archive layer: "packed.dxa" stands in for a folder
// "packed" that is not there.
class ArchivedSoundBatch : public KitSoundBatch {
protected:
    void SetUp() override {
        KitSoundBatch::SetUp();
        RegisterArchiveLayer(MakeArchiveLayer());
        platform::InstallFileLayer();
        SetArchiveKey("Qzeb");
    }
    void TearDown() override {
        platform::ShutdownFileLayer();
        RegisterArchiveLayer(ArchiveLayer{});
        KitSoundBatch::TearDown();
    }

    // Packs the files into packed.dxa, each entry packed with its stream.
    void Pack(std::vector<fixture::Node> files) {
        const Bytes image = fixture::BuildArchive(fixture::Directory("", std::move(files)), 3, "Qzeb");
        std::ofstream(scratch_.path() / "packed.dxa", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }

    static fixture::Node PackedFile(const char* name, Bytes data, Bytes stream) {
        fixture::Node node = fixture::File(name, std::move(data));
        node.packedStream = std::move(stream);
        return node;
    }
};

TEST_F(ArchivedSoundBatch, PackedFilesDecodeToTheSamplesOfTheirBytes) {
    std::vector<std::int16_t> longRamp = Ramp(2 * 44100 * 100);  // 17 MB: past what is kept at once
    const std::pair<const char*, Bytes> files[] = {
        {"ramp.wav", Wav16(Ramp(2 * 4410), 2, 44100)},
        {"sine.ogg", EncodeVorbis(Sine(22050, 1, 22050, 440.0, 0.5), 1, 22050)},
        {"sine.mp3", EncodeMp3(Sine(44100, 2, 44100, 440.0, 0.5), 2, 44100, 128)},
        {"long.wav", Wav16(longRamp, 2, 44100)},
    };
    longRamp = {};
    std::vector<fixture::Node> nodes;
    for (const auto& [name, bytes] : files) nodes.push_back(PackedFile(name, bytes, LiteralStream(bytes)));
    Pack(std::move(nodes));

    platform::audio::ReadService reads;
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const auto file = platform::DataFileReader::Open(("packed\\" + std::string(name)).c_str());
        ASSERT_TRUE(file);
        platform::audio::ServedInput input(reads, *file);
        SoundMemoryShare memory;
        const auto archived = DecodeSound(input, memory);
        ASSERT_TRUE(archived);
        EXPECT_TRUE(archived->samples == DecodeSound(bytes)->samples);
    }
    const char* const paths[] = {"packed\\ramp.wav", "packed\\sine.ogg", "packed\\sine.mp3", "packed\\long.wav"};
    int handles[4] = {};
    SoundLoadResult results[4] = {};
    LoadSoundFiles(paths, 4, 3, handles, results);
    for (const SoundLoadResult result : results) EXPECT_EQ(result, SoundLoadResult::Loaded);
    EXPECT_EQ(PlayedMilliseconds(handles[0]), 100);
}

// A sanitized build keeps freed memory in quarantine and maps shadow memory: its resident
// memory is not the program's.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
constexpr bool Sanitized = __has_feature(address_sanitizer);
#else
constexpr bool Sanitized = false;
#endif

// A field of /proc/self/status, in bytes.
std::uint64_t StatusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) return std::strtoull(line.c_str() + std::strlen(field), nullptr, 10) << 10;
    }
    return 0;
}

// Four 64-bit float WAVs of 51 MB, 13 MB each once decoded, packed: loading them costs no
// more resident memory than from a folder, at most 100 MB above their sounds, where holding
// each file whole would take four times their sounds.
TEST_F(ArchivedSoundBatch, PackedFilesAreNeverHeldWhole) {
    if (Sanitized) GTEST_SKIP() << "the sanitized build's memory is not the program's";
    constexpr int Seconds = 72;
    constexpr std::uint32_t Samples = 2 * 44100 * Seconds;
    const Bytes header = Wav(3, 2, 44100, 64, {});
    Bytes wav = header;
    fixture::Put32(wav, 4, static_cast<std::uint32_t>(header.size() - 8 + Samples * 8));
    fixture::Put32(wav, header.size() - 4, Samples * 8);
    wav.resize(header.size() + Samples * 8, 0);
    {
        const Bytes stream = SilenceStream(Bytes(wav.begin(), wav.begin() + static_cast<std::ptrdiff_t>(header.size())),
                                           static_cast<std::uint32_t>(wav.size()));
        std::vector<fixture::Node> nodes;
        for (const char* name : {"0.wav", "1.wav", "2.wav", "3.wav"}) nodes.push_back(PackedFile(name, wav, stream));
        Pack(std::move(nodes));
        wav = {};
    }
    const char* const paths[] = {"packed\\0.wav", "packed\\1.wav", "packed\\2.wav", "packed\\3.wav"};
    int handles[4] = {};
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak from what is resident now
    const std::uint64_t before = StatusBytes("VmRSS:");
    LoadSoundFiles(paths, 4, 3, handles);
    const std::uint64_t added = StatusBytes("VmHWM:") - before;
    for (const int handle : handles) ASSERT_GE(handle, 0);
    const std::uint64_t decoded = std::uint64_t{4} * Samples * sizeof(std::int16_t);
    EXPECT_LE(added, decoded + (std::uint64_t{100} << 20)) << "decoded " << (decoded >> 20) << " MiB";
}

}  // namespace
