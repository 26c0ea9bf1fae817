#include "audio/audio.h"
#include "audio/mixer.h"
#include "platform/inspect.h"
#include "platform/kit.h"
#include "scratch_dir.h"
#include "sound_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>  // steady_clock too: <chrono> has text the Shift-JIS build cannot take
#include <utility>

namespace {

using platform::audio::Limiter;
using platform::audio::Mixer;
using platform::audio::PcmSound;
using namespace sound_fixtures;

std::string AsString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A WAV of the given length at the output rate, so that its length in milliseconds is exact.
Bytes SilentWav(int milliseconds) {
    return Wav16(std::vector<std::int16_t>(static_cast<std::size_t>(milliseconds) * 441 / 10 * 2, 0));
}

// Stereo sound whose frame i holds the value i (mod 32768) on both channels.
PcmSound Ramp(int frames) {
    PcmSound sound;
    for (int i = 0; i < frames; ++i) {
        sound.samples.push_back(static_cast<std::int16_t>(i % 32768));
        sound.samples.push_back(static_cast<std::int16_t>(i % 32768));
    }
    return sound;
}

PcmSound Constant(int frames, std::int16_t value) {
    PcmSound sound;
    sound.samples.assign(static_cast<std::size_t>(frames) * 2, value);
    return sound;
}

std::int32_t RenderOneLeft(Mixer& mixer) {
    std::int32_t frame[2];
    mixer.Sum(frame, 1);
    return frame[0];
}

void RenderFrames(Mixer& mixer, std::size_t frames) {
    std::vector<std::int32_t> out(frames * 2);
    mixer.Sum(out.data(), frames);
}

TEST(SoundMixer, EachStartTakesTheBufferStartedLongestAgo) {
    Mixer mixer;
    const int ramp = mixer.Add(Ramp(1000), 3);
    // Three overlapping plays, 100 frames apart: positions 300, 200, 100.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(mixer.Start(ramp, false, true));
        RenderFrames(mixer, 100);
    }
    EXPECT_EQ(RenderOneLeft(mixer), 300 + 200 + 100);
    // The fourth start restarts the first play (then at 301) from the top.
    ASSERT_TRUE(mixer.Start(ramp, false, true));
    EXPECT_EQ(RenderOneLeft(mixer), 0 + 201 + 101);
}

TEST(SoundMixer, StartNotFromTopResumesWhereTheBufferStopped) {
    Mixer mixer;
    const int ramp = mixer.Add(Ramp(1000), 1);
    ASSERT_TRUE(mixer.Start(ramp, false, true));
    RenderFrames(mixer, 100);
    ASSERT_TRUE(mixer.Stop(ramp));
    EXPECT_EQ(RenderOneLeft(mixer), 0);
    ASSERT_TRUE(mixer.Start(ramp, false, false));
    EXPECT_EQ(RenderOneLeft(mixer), 100);
    ASSERT_TRUE(mixer.Start(ramp, false, true));
    EXPECT_EQ(RenderOneLeft(mixer), 0);
}

TEST(SoundMixer, OnceStopsAtTheEndAndLoopWrapsAround) {
    Mixer mixer;
    const int once = mixer.Add(Ramp(10), 1);
    const int loop = mixer.Add(Constant(10, 1000), 1);
    mixer.Start(once, false, true);
    mixer.Start(loop, true, true);
    std::vector<std::int32_t> out(25 * 2);
    mixer.Sum(out.data(), 25);
    EXPECT_EQ(out[9 * 2], 9 + 1000);
    EXPECT_EQ(out[10 * 2], 1000);  // the ramp has ended, the loop goes on
    EXPECT_EQ(out[24 * 2 + 1], 1000);
    EXPECT_EQ(mixer.IsPlaying(once), 0);
    EXPECT_EQ(mixer.IsPlaying(loop), 1);
}

TEST(SoundMixer, SumsWithinTheCeilingPassUnchangedOnlyLater) {
    const std::int16_t cases[][2] = {{30000, 1000}, {-30000, -1000}, {32767, -32768}, {1000, 2000}};
    for (const auto& c : cases) {
        Mixer mixer;
        mixer.Start(mixer.Add(Constant(400, c[0]), 1), false, true);
        mixer.Start(mixer.Add(Constant(400, c[1]), 1), false, true);
        std::vector<std::int16_t> out((400 + Limiter::AttackFrames) * 2);
        mixer.Render(out.data(), 400 + Limiter::AttackFrames);
        const std::size_t late = Limiter::AttackFrames * 2;
        EXPECT_TRUE(std::all_of(out.begin(), out.begin() + late, [](std::int16_t s) { return s == 0; }));
        EXPECT_TRUE(std::all_of(out.begin() + late, out.end(), [&](std::int16_t s) { return s == c[0] + c[1]; }))
            << c[0] << " + " << c[1];
    }
}

// Several loud sounds at once: the limiter brings the sum under full scale with a gain
// that glides down before the peak and comes back slowly after it, never a flat clamp.
TEST(SoundMixer, LoudSumsAreLimitedSmoothlyAndRecover) {
    constexpr std::size_t late = Limiter::AttackFrames;
    Mixer mixer;
    mixer.Start(mixer.Add(Constant(3 * 44100, 1000), 1), false, true);
    std::vector<std::int16_t> before(441 * 2);
    mixer.Render(before.data(), 441);
    for (int n = 0; n < 3; ++n) {
        PcmSound square;  // 100 ms at 441 Hz, all but full scale
        for (int i = 0; i < 4410; ++i) {
            const std::int16_t v = (i / 50) % 2 == 0 ? 30000 : -30000;
            square.samples.insert(square.samples.end(), {v, v});
        }
        mixer.Start(mixer.Add(std::move(square), 1), false, true);
    }
    std::vector<std::int16_t> out(2 * 44100 * 2);
    mixer.Render(out.data(), 2 * 44100);
    const auto left = [&out](std::size_t frame) { return out[2 * frame]; };

    // The squares come out from frame `late` on; the gain has glided down before them.
    EXPECT_GT(left(0), 990);
    for (std::size_t i = 1; i < late; ++i) {
        ASSERT_LE(left(i), left(i - 1)) << i;
    }
    EXPECT_LT(left(late - 1), 400);
    int highest = 0;
    for (std::size_t i = late; i < late + 4410; ++i) {
        highest = std::max(highest, std::abs(static_cast<int>(left(i))));
    }
    EXPECT_LE(highest, Limiter::Ceiling);
    EXPECT_GE(highest, Limiter::Ceiling - 300);  // limited to the ceiling, not far below
    // The quiet sound alone again: held down at first, back to itself within a second.
    const std::size_t end = late + 4410;
    EXPECT_LT(left(end + 100), 500);
    EXPECT_GT(left(end + 8820), 900);
    EXPECT_EQ(left(end + 44100), 1000);
}

TEST(SoundMixer, RemovingAPlayingSoundSilencesIt) {
    Mixer mixer;
    const int sound = mixer.Add(Constant(100, 500), 3);
    mixer.Start(sound, true, true);
    EXPECT_EQ(RenderOneLeft(mixer), 500);
    EXPECT_TRUE(mixer.Remove(sound));
    EXPECT_EQ(RenderOneLeft(mixer), 0);
    EXPECT_FALSE(mixer.Remove(sound));
    EXPECT_EQ(mixer.Count(), 0);
}

// The kit's operations, mostly on the silent sink, timed by the virtual clock.
class KitSound : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("MURUKUNO_HEADLESS", "1", 1);
        scratch_.Write("dat/second.wav", AsString(SilentWav(1000)));
        scratch_.Write("dat/empty.wav", AsString(Wav16({})));
        scratch_.Write("dat/text.wav", "not a sound at all");
        platform::InitSound(true);
    }
    void TearDown() override { platform::ShutdownSound(); }

    ScratchDir scratch_;
    CurrentDirectoryScope inScratch_{scratch_.path()};
};

TEST_F(KitSound, OncePlaysForItsDurationOnTheKitClock) {
    const int sound = LoadSoundFile("dat\\second.wav", 3, -1);
    ASSERT_GE(sound, 0);
    EXPECT_EQ(IsSoundPlaying(sound), 0);
    ASSERT_EQ(StartSound(sound, PlayOnce, 1), 0);
    EXPECT_EQ(IsSoundPlaying(sound), 1);
    platform::inspect::AdvanceClock(999);
    EXPECT_EQ(IsSoundPlaying(sound), 1);
    platform::inspect::AdvanceClock(1);
    EXPECT_EQ(IsSoundPlaying(sound), 0);
}

TEST_F(KitSound, FourthStartRestartsTheOldestPlay) {
    const int sound = LoadSoundFile("dat\\SECOND.WAV", 3, -1);
    ASSERT_GE(sound, 0);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(StartSound(sound, PlayOnce, 1), 0);
        platform::inspect::AdvanceClock(300);
    }
    // Plays began at 0 (restarted at 900), 300 and 600; the clock stands at 1200.
    platform::inspect::AdvanceClock(1899 - 1200);
    EXPECT_EQ(IsSoundPlaying(sound), 1);
    platform::inspect::AdvanceClock(1);
    EXPECT_EQ(IsSoundPlaying(sound), 0);
}

TEST_F(KitSound, LoopPlaysUntilStopped) {
    const int sound = LoadSoundFile("dat\\second.wav", 3, -1);
    ASSERT_EQ(StartSound(sound, PlayLoop, 1), 0);
    platform::inspect::AdvanceClock(3'600'000);
    EXPECT_EQ(IsSoundPlaying(sound), 1);
    StartSound(sound, PlayOnce, 1);
    ASSERT_EQ(StopSound(sound), 0);
    EXPECT_EQ(IsSoundPlaying(sound), 0);
}

TEST_F(KitSound, DeleteReleasesAndInvalidatesTheHandle) {
    const int before = platform::inspect::LiveSoundCount();
    const int sound = LoadSoundFile("dat\\second.wav", 3, -1);
    const int other = LoadSoundFile("dat\\second.wav", 3, -1);
    ASSERT_GE(sound, 0);
    ASSERT_NE(sound, other);
    EXPECT_EQ(platform::inspect::LiveSoundCount(), before + 2);
    StartSound(sound, PlayLoop, 1);
    EXPECT_EQ(DeleteSound(sound, 0), 0);
    EXPECT_EQ(platform::inspect::LiveSoundCount(), before + 1);
    EXPECT_EQ(IsSoundPlaying(sound), -1);
    EXPECT_EQ(StartSound(sound, PlayOnce, 1), -1);
    EXPECT_EQ(DeleteSound(sound, 0), -1);
    // A later load never takes over the old handle.
    const int again = LoadSoundFile("dat\\second.wav", 3, -1);
    EXPECT_NE(again, sound);
    EXPECT_EQ(IsSoundPlaying(other), 0);
    platform::ShutdownSound();
    EXPECT_EQ(platform::inspect::LiveSoundCount(), 0);
}

TEST_F(KitSound, BadHandlesFilesAndTypesFailWithoutHarm) {
    for (const int handle : {-1, 0, 99999}) {
        EXPECT_EQ(StartSound(handle, PlayOnce, 1), -1);
        EXPECT_EQ(StopSound(handle), -1);
        EXPECT_EQ(IsSoundPlaying(handle), -1);
        EXPECT_EQ(DeleteSound(handle, 0), -1);
    }
    EXPECT_EQ(LoadSoundFile("dat\\missing.wav", 3, -1), -1);
    EXPECT_EQ(LoadSoundFile("dat\\text.wav", 3, -1), -1);
    EXPECT_EQ(LoadSoundFile(nullptr, 3, -1), -1);

    const int sound = LoadSoundFile("dat\\second.wav", 3, -1);
    for (const int type : {0, 2, 4}) {
        EXPECT_EQ(StartSound(sound, type, 1), -1) << type;
    }
    EXPECT_EQ(IsSoundPlaying(sound), 0);

    // An empty sound loads but has nothing to play, looped or not.
    const int empty = LoadSoundFile("dat\\empty.wav", 3, -1);
    ASSERT_GE(empty, 0);
    EXPECT_EQ(StartSound(empty, PlayLoop, 1), 0);
    platform::inspect::AdvanceClock(20);
    EXPECT_EQ(IsSoundPlaying(empty), 0);

    platform::ShutdownSound();
    EXPECT_EQ(LoadSoundFile("dat\\second.wav", 3, -1), -1);
    EXPECT_EQ(IsSoundPlaying(sound), -1);
}

// Music-sized files: one that decodes keeps its length; one damaged past its first frames
// fails the load, as a small one does.
TEST_F(KitSound, LargeMp3KeepsItsLengthAndDamagePastItsStartFailsTheLoad) {
    const Bytes mp3 = EncodeMp3(Sine(8 * 44100, 2, 44100, 440.0, 0.5), 2, 44100, 320);
    ASSERT_GE(mp3.size(), 300'000u);
    scratch_.Write("dat/track.mp3", AsString(mp3));
    Bytes zeroed = mp3;
    std::fill(zeroed.begin() + 4096, zeroed.end(), 0);
    scratch_.Write("dat/zeroed.mp3", AsString(zeroed));
    Bytes noisy = mp3;
    std::uint32_t seed = 1;
    for (auto byte = noisy.begin() + 4096; byte != noisy.end(); ++byte) {
        seed = seed * 1664525u + 1013904223u;
        *byte = static_cast<std::uint8_t>(seed >> 24);
    }
    scratch_.Write("dat/noisy.mp3", AsString(noisy));
    Bytes tagOnly{'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0};
    tagOnly.resize(300'000, 0);
    scratch_.Write("dat/tagonly.mp3", AsString(tagOnly));

    const int track = LoadSoundFile("dat\\track.mp3", 3, -1);
    ASSERT_GE(track, 0);
    EXPECT_EQ(IsSoundPlaying(track), 0);
    ASSERT_EQ(StartSound(track, PlayOnce, 1), 0);
    platform::inspect::AdvanceClock(7999);
    EXPECT_EQ(IsSoundPlaying(track), 1);
    platform::inspect::AdvanceClock(1);
    EXPECT_EQ(IsSoundPlaying(track), 0);

    const int live = platform::inspect::LiveSoundCount();
    EXPECT_EQ(LoadSoundFile("dat\\tagonly.mp3", 3, -1), -1);
    EXPECT_EQ(LoadSoundFile("dat\\zeroed.mp3", 3, -1), -1);
    EXPECT_EQ(LoadSoundFile("dat\\noisy.mp3", 3, -1), -1);
    EXPECT_EQ(platform::inspect::LiveSoundCount(), live);
}

// Without a usable audio device the kit says so once and carries on silently.
TEST_F(KitSound, MissingDeviceFallsBackToTheSilentSink) {
    platform::ShutdownSound();
    const char* previous = std::getenv("SDL_AUDIODRIVER");
    const std::string saved = previous != nullptr ? previous : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ::testing::internal::CaptureStderr();
    platform::InitSound(false);
    const std::string said = ::testing::internal::GetCapturedStderr();
    previous != nullptr ? setenv("SDL_AUDIODRIVER", saved.c_str(), 1) : unsetenv("SDL_AUDIODRIVER");

    EXPECT_NE(said.find("no audio device"), std::string::npos) << said;
    const int sound = LoadSoundFile("dat\\second.wav", 3, -1);
    ASSERT_GE(sound, 0);
    StartSound(sound, PlayOnce, 1);
    platform::inspect::AdvanceClock(999);
    EXPECT_EQ(IsSoundPlaying(sound), 1);
    platform::inspect::AdvanceClock(1);
    EXPECT_EQ(IsSoundPlaying(sound), 0);
}

// SDL's dummy driver runs the audio callback without hardware: the device path then
// moves playback on by itself.
TEST_F(KitSound, DeviceCallbackDrivesPlayback) {
    platform::ShutdownSound();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::testing::internal::CaptureStderr();
    platform::InitSound(false);
    const std::string said = ::testing::internal::GetCapturedStderr();
    unsetenv("SDL_AUDIODRIVER");
    if (said.find("no audio device") != std::string::npos) {
        GTEST_SKIP() << "this SDL has no dummy audio driver";
    }
    scratch_.Write("dat/short.wav", AsString(SilentWav(50)));
    const int sound = LoadSoundFile("dat\\short.wav", 3, -1);
    ASSERT_GE(sound, 0);
    const int loop = LoadSoundFile("dat\\short.wav", 3, -1);
    StartSound(sound, PlayOnce, 1);
    StartSound(loop, PlayLoop, 1);
    EXPECT_EQ(IsSoundPlaying(sound), 1);
    // The virtual clock stands still here: only the device can end the play. Its thread
    // may get little time on a loaded machine; the bound only keeps a fault from hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (IsSoundPlaying(sound) == 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(IsSoundPlaying(sound), 0);
    EXPECT_EQ(IsSoundPlaying(loop), 1);
}

// The headless capture: every pass adds exactly 20 ms of the mix to a standard WAV file,
// complete once sound shuts down; playback moves on with the passes, not the clock.
TEST_F(KitSound, CaptureWritesTwentyMillisecondsOfTheMixForEachPass) {
    std::vector<std::int16_t> tone(2 * 441 * 5, 1234);  // 50 ms of stereo frames
    scratch_.Write("dat/tone.wav", AsString(Wav16(tone)));
    const std::string file = scratch_.path().string() + "/mix.wav";
    std::string error;
    ASSERT_TRUE(platform::CaptureSound(file, error)) << error;
    const int sound = LoadSoundFile("dat\\tone.wav", 3, -1);
    ASSERT_GE(sound, 0);
    StartSound(sound, PlayOnce, 1);
    platform::inspect::AdvanceClock(1000);
    EXPECT_EQ(IsSoundPlaying(sound), 1);
    for (int pass = 0; pass < 3; ++pass) {
        platform::EndSoundPass();
    }
    EXPECT_EQ(IsSoundPlaying(sound), 0);
    platform::ShutdownSound();

    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t frames = 3 * 882;
    ASSERT_EQ(bytes.size(), 44 + frames * 4);
    const auto u32 = [&bytes](std::size_t at) {
        std::uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    const auto u16 = [&bytes](std::size_t at) {
        std::uint16_t v = 0;
        std::memcpy(&v, bytes.data() + at, 2);
        return v;
    };
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(u32(4), bytes.size() - 8);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1);  // PCM
    EXPECT_EQ(u16(22), 2);
    EXPECT_EQ(u32(24), 44100u);
    EXPECT_EQ(u16(34), 16);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(u32(40), frames * 4);
    std::vector<std::int16_t> samples(frames * 2);
    std::memcpy(samples.data(), bytes.data() + 44, frames * 4);
    // The tone, as late as the limiter makes everything, and then silence.
    const std::size_t start = Limiter::AttackFrames * 2;
    EXPECT_EQ(std::count(samples.begin(), samples.begin() + start, 0), static_cast<std::ptrdiff_t>(start));
    EXPECT_EQ(std::count(samples.begin() + start, samples.begin() + start + tone.size(), 1234),
              static_cast<std::ptrdiff_t>(tone.size()));
    EXPECT_EQ(std::count(samples.begin() + start + tone.size(), samples.end(), 0),
              static_cast<std::ptrdiff_t>(samples.size() - start - tone.size()));
}

TEST_F(KitSound, CaptureToAnUnwritablePlaceIsRefused) {
    std::string error;
    EXPECT_FALSE(platform::CaptureSound(scratch_.path() / "no-such-folder" / "mix.wav", error));
    EXPECT_NE(error.find("MURUKUNO_AUDIO_CAPTURE"), std::string::npos) << error;
}

}  // namespace
