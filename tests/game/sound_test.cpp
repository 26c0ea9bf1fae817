/*
 * Checks the game's sound code against a throwaway game folder of generated WAV files.
 * LoadSoundEffects reads effect names from cnf/0wav.txt and loads each one from dat/. A fourth
 * overlapping play of one effect restarts its oldest, and LoadMusic and PlayMusic handle the
 * looped tracks. The fixture builds the folder and starts the kit inside it so that relative paths
 * resolve there, and the tests drive playback time with the kit's inspection clock instead of
 * waiting. Refused files are reported once on standard error, with a reason.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/base/sound.h"
#include "platform/inspect.h"
#include "platform/kit.h"

namespace {

namespace fs = std::filesystem;

// A mono 16-bit PCM WAV file of the given length holding a quiet square wave.
void WriteWav(const fs::path& path, int milliseconds) {
    constexpr std::uint32_t rate = 22050;
    // Whole samples at 22050 Hz: 100 ms gives 2205 samples, or 4410 data bytes at two bytes each.
    const std::uint32_t samples = rate * static_cast<std::uint32_t>(milliseconds) / 1000;
    const std::uint32_t dataBytes = samples * 2;
    std::vector<std::uint8_t> bytes;
    const auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    const auto put16 = [&](std::uint16_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    const auto tag = [&](const char* t) { bytes.insert(bytes.end(), t, t + 4); };
    tag("RIFF");
    // The RIFF size counts everything after this field: the 36 bytes of header that follow, plus
    // the data.
    put32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1);  // PCM
    put16(1);  // mono
    put32(rate);
    // Byte rate and block align for one 16-bit channel: rate * 2 and 2.
    put32(rate * 2);
    put16(2);
    put16(16);
    tag("data");
    put32(dataBytes);
    // A square wave that flips between +2000 and -2000 every 50 samples, a 100-sample period, or
    // 220.5 Hz at this rate.
    for (std::uint32_t i = 0; i < samples; ++i) put16((i / 50) % 2 == 0 ? 2000 : static_cast<std::uint16_t>(-2000));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A game folder of its own: cnf/ and dat/ with a few short sounds, the kit started in it.
class SoundFolder : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        // One folder per process and test name, so separate runs and tests never share files;
        // leftovers from an earlier run are removed first.
        root_ = fs::temp_directory_path() / ("murukuno_sound_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "cnf");
        fs::create_directories(root_ / "dat");
        // Three 100 ms sounds, one of them with a space in its name.
        for (const char* name : {"a.wav", "b.wav", "with space.wav"}) WriteWav(root_ / "dat" / name, 100);
        fs::current_path(root_);
        SetScreenMode(320, 240, 16, 60);
        ASSERT_EQ(InitializeSystem(), 0);
    }
    void TearDown() override {
        ShutDownSystem();
        fs::current_path(previous_);
        fs::remove_all(root_);
        // The music handles are globals that outlive the kit; resetting them keeps stale handles
        // out of the next test.
        for (int& handle : musicHandles) handle = -1;
    }

    void WriteList(const std::string& content) const {
        std::ofstream(root_ / "cnf" / "0wav.txt", std::ios::binary) << content;
    }

    fs::path root_;
    fs::path previous_;
};

TEST_F(SoundFolder, ListNamesTakeTheEffectNumbersInFileOrder) {
    struct Case {
        const char* what;
        std::string list;
        std::vector<std::string> paths;  // the effects' paths; the rest stay empty
        std::vector<bool> loaded;
    };
    // Two lengths on either side of the limit: a 1019-character name is kept in its path, while a
    // 1020-character one leaves the path empty.
    const std::string tooLong(1020, 'x');
    const std::string longest(1019, 'x');
    const Case cases[] = {
        {"comments and empty lines are not counted",
         "# effects\n\na.wav\nmissing.wav\nb.wav\n",
         {"dat\\a.wav", "dat\\missing.wav", "dat\\b.wav"},
         {true, false, true}},
        {"CR LF line ends and a line of only its line end",
         "a.wav\r\n\r\n#x\r\nb.wav\r\n",
         {"dat\\a.wav", "dat\\b.wav"},
         {true, true}},
        {"a last line without a line end", "a.wav\nb.wav", {"dat\\a.wav", "dat\\b.wav"}, {true, true}},
        {"spaces stay part of the name",
         "with space.wav\n a.wav\nb.wav \n",
         {"dat\\with space.wav", "dat\\ a.wav", "dat\\b.wav "},
         {true, false, false}},
        {"six names at most",
         "a.wav\nb.wav\na.wav\nb.wav\na.wav\nb.wav\nmissing.wav\na.wav\n",
         {"dat\\a.wav", "dat\\b.wav", "dat\\a.wav", "dat\\b.wav", "dat\\a.wav", "dat\\b.wav"},
         {true, true, true, true, true, true}},
        {"the longest name that fits", longest + "\na.wav\n", {"dat\\" + longest, "dat\\a.wav"}, {false, true}},
        {"a name too long for its path counts but does not load",
         tooLong + "\na.wav\n",
         {"", "dat\\a.wav"},
         {false, true}},
        {"the tail of an over-long line is no name of its own",
         std::string(3000, 'y') + "\na.wav",
         {"", "dat\\a.wav"},
         {false, true}},
        {"an over-long comment stays a comment",
         std::string("#").append(3000, 'z').append("\na.wav\n"),
         {"dat\\a.wav"},
         {true}},
    };
    for (const Case& c : cases) {
        WriteList(c.list);
        LoadSoundEffects();
        for (int effect = 0; effect < SoundEffectCount; ++effect) {
            // Effects beyond the expected list have an empty path and no handle.
            const std::string expectedPath = effect < static_cast<int>(c.paths.size()) ? c.paths[effect] : "";
            const bool expectLoaded = effect < static_cast<int>(c.loaded.size()) && c.loaded[effect];
            EXPECT_EQ(std::string(soundEffectPaths[effect]), expectedPath) << c.what << ", effect " << effect;
            EXPECT_EQ(soundEffects[effect] != -1, expectLoaded) << c.what << ", effect " << effect;
        }
    }
}

TEST_F(SoundFolder, NoListFileLeavesEveryEffectSilent) {
    // A load that succeeds comes first, so the later check shows that the effect is dropped and
    // not merely never loaded.
    WriteList("a.wav\n");
    LoadSoundEffects();
    ASSERT_NE(soundEffects[0], -1);
    fs::remove(root_ / "cnf" / "0wav.txt");
    LoadSoundEffects();
    for (int handle : soundEffects) EXPECT_EQ(handle, -1);
    PlaySoundEffect(0);  // silent, and harmless
}

TEST_F(SoundFolder, FourthOverlappingPlayRestartsTheOldestFromTheTop) {
    WriteList("a.wav\n");  // 100 ms
    LoadSoundEffects();
    // Plays start at 0, 30, 60 and 90 ms, and the clock stands at 120 ms after the loop.
    for (int play = 0; play < 4; ++play) {
        PlaySoundEffect(0);
        EXPECT_EQ(IsSoundPlaying(soundEffects[0]), 1) << "play " << play;
        platform::inspect::AdvanceClock(30);
    }
    // Without the restart every play would have ended at 160 ms; the fourth runs to 190.
    platform::inspect::AdvanceClock(170 - 120);
    // At 170 ms the fourth play, started at 90 ms, is still sounding.
    EXPECT_EQ(IsSoundPlaying(soundEffects[0]), 1);
    // At 210 ms it has ended as well.
    platform::inspect::AdvanceClock(40);
    EXPECT_EQ(IsSoundPlaying(soundEffects[0]), 0);
}

// A WAV of 8-bit mono samples at `rate` Hz, with `channels` in its header.
void WriteByteWav(const fs::path& path, std::uint32_t rate, std::uint32_t dataBytes, std::uint16_t channels = 1) {
    std::vector<std::uint8_t> bytes;
    // A little-endian field of the given number of bytes.
    const auto put = [&](std::uint32_t v, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    const auto tag = [&](const char* t) { bytes.insert(bytes.end(), t, t + 4); };
    tag("RIFF");
    put(36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(channels, 2);
    put(rate, 4);
    // One byte per sample, so the byte rate is rate * channels and the block align is channels.
    put(rate * channels, 4);
    put(channels, 2);
    put(8, 2);
    tag("data");
    put(dataBytes, 4);
    // 0x80 is silence for unsigned 8-bit samples.
    bytes.resize(bytes.size() + dataBytes, 0x80);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The player hears once of each effect file that was there but refused, and why; an
// effect whose file is missing is one left out, and stays silent without a word.
TEST_F(SoundFolder, AnEffectFileThatIsRefusedIsSaidOnceWithItsReason) {
    const fs::path dat = root_ / "dat";
    WriteByteWav(dat / "long.wav", 1000, 601'000);  // 10 min 1 s
    WriteByteWav(dat / "quad.wav", 8000, 800, 4);
    // Text content under a .wav name.
    std::ofstream(dat / "text.wav") << "not a sound at all";
    WriteWav(dat / "huge.wav", 100);
    fs::resize_file(dat / "huge.wav", MaxDataFileBytes + 1ULL);  // a hole: nothing is written
    WriteList("long.wav\nmissing.wav\ntext.wav\na.wav\nquad.wav\nhuge.wav\n");

    // The expected standard-error line for one refused file, with its full path.
    const auto line = [&dat](const char* name, const char* reason) {
        return "murukuno: the sound effect " + (dat / name).string() + " stays silent: " + reason + "\n";
    };
    ::testing::internal::CaptureStderr();
    // The load still returns 1, though four files are refused. missing.wav gets no line.
    EXPECT_EQ(LoadSoundEffects(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              line("long.wav", "longer than 10 minutes") +
                  line("text.wav", "not a WAV, Ogg Vorbis or MP3 sound, or damaged") +
                  line("quad.wav", "a sample format, rate or channel count that is not played") +
                  line("huge.wav", "larger than 128 MiB"));
    for (int effect = 0; effect < SoundEffectCount; ++effect) {
        // Only a.wav, the fourth name in the list and so effect 3, is loaded.
        EXPECT_EQ(soundEffects[effect] != -1, effect == 3) << effect;
    }

    ::testing::internal::CaptureStderr();
    LoadSoundEffects();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "said once only";
}

class MusicFolder : public SoundFolder {
protected:
    // The kit tells formats by their content, so WAV data serves as the music here.
    void WriteMusic(std::initializer_list<int> tracks) const {
        for (int track : tracks) {
            // Each musicFiles entry is a path with a backslash; the part after it is the file name
            // under dat.
            const std::string windowsPath = musicFiles[track];
            WriteWav(root_ / "dat" / windowsPath.substr(windowsPath.find('\\') + 1), 200);
        }
    }
    static std::vector<int> Playing() {
        std::vector<int> playing;
        // The numbers of the tracks the kit reports as playing.
        for (int track = 0; track < MusicTrackCount; ++track) {
            if (IsSoundPlaying(musicHandles[track]) == 1) playing.push_back(track);
        }
        return playing;
    }
};

TEST_F(MusicFolder, LoadsTheThreeTracksAndStopsAtTheFirstFailure) {
    WriteMusic({0, 2});
    // A marker value that shows track 2 is never touched.
    musicHandles[2] = 77;
    const int before = platform::inspect::LiveSoundCount();
    const char* failed = nullptr;
    SoundLoadResult why = SoundLoadResult::Loaded;
    // Track 1 is missing, so loading stops there and reports its path and the reason.
    EXPECT_EQ(LoadMusic(&failed, &why), 0);
    EXPECT_EQ(failed, musicFiles[1]);
    EXPECT_EQ(why, SoundLoadResult::Missing);
    EXPECT_NE(musicHandles[0], -1);
    EXPECT_EQ(musicHandles[1], -1);
    EXPECT_EQ(musicHandles[2], 77) << "the track after a failed one is not tried";
    // Only track 0 was loaded as a sound.
    EXPECT_EQ(platform::inspect::LiveSoundCount(), before + 1);

    const std::string track = musicFiles[1];
    // Track 1 now exists but is too long, which gives a different reason.
    WriteByteWav(root_ / "dat" / track.substr(track.find('\\') + 1), 1000, 601'000);
    EXPECT_EQ(LoadMusic(&failed, &why), 0);
    EXPECT_EQ(failed, musicFiles[1]);
    EXPECT_EQ(why, SoundLoadResult::TooLong);

    WriteMusic({1});
    // With all three tracks present the load succeeds, called without asking for the failure.
    EXPECT_EQ(LoadMusic(), 1);
    for (int handle : musicHandles) EXPECT_NE(handle, -1);
}

TEST_F(MusicFolder, OneTrackPlaysLoopedAndStartingItStopsTheOthers) {
    WriteMusic({0, 1, 2});
    ASSERT_EQ(LoadMusic(), 1);
    struct Step {
        int track;  // -1: StopAllMusic
        std::vector<int> playing;
    };
    // Replaying the same track leaves it playing alone. Track 7, past the three tracks, stops the
    // others and leaves nothing playing, and stopping twice in a row is harmless.
    const Step steps[] = {
        {0, {0}}, {0, {0}}, {2, {2}}, {0, {0}}, {1, {1}}, {7, {}}, {0, {0}}, {-1, {}}, {-1, {}},
    };
    for (const Step& step : steps) {
        if (step.track == -1) {
            StopAllMusic();
        } else {
            PlayMusic(step.track);
        }
        // Looped: still playing long after the 200 ms of its file.
        platform::inspect::AdvanceClock(500);
        EXPECT_EQ(Playing(), step.playing) << "after track " << step.track;
    }
}

}  // namespace
