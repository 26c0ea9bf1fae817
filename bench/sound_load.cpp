// Start-up decodes three 30-60 s MP3 tracks whole, side by side, and the sound effects,
// before the first frame; this measures how long that takes per file and for the three.
#include "audio/audio.h"
#include "audio/decode.h"
#include "platform/kit.h"
#include "platform/sound_batch.h"
#include "sound_fixtures.h"

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

namespace {

using sound_fixtures::Bytes;

// A busy chiptune-like signal, so that the encoder has something to spend bits on.
std::vector<std::int16_t> Music(int seconds) {
    constexpr int rate = 44100;
    const int frames = seconds * rate;
    std::vector<std::int16_t> samples;
    samples.reserve(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double note = 220.0 * std::pow(2.0, (i / 11025 % 12) / 12.0);
        const double square = std::sin(2 * std::numbers::pi * note * t) >= 0 ? 0.25 : -0.25;
        const double bass = 0.3 * std::sin(2 * std::numbers::pi * note / 2 * t);
        samples.push_back(static_cast<std::int16_t>((square + bass) * 32767 * 0.8));
        samples.push_back(static_cast<std::int16_t>((square * 0.7 + bass) * 32767 * 0.8));
    }
    return samples;
}

const Bytes& Mp3Of45Seconds() {
    static const Bytes file = sound_fixtures::EncodeMp3(Music(45), 2, 44100, 128);
    return file;
}

void DecodeMp3Track(benchmark::State& state) {
    const Bytes& file = Mp3Of45Seconds();
    for (auto _ : state) {
        auto sound = platform::audio::DecodeSound(file);
        benchmark::DoNotOptimize(sound);
        if (!sound) {
            state.SkipWithError("the MP3 did not decode");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(DecodeMp3Track)->Unit(benchmark::kMillisecond);

// The file in a folder of its own, which becomes the current directory.
class TrackOnDisk {
public:
    TrackOnDisk() : folder_(std::filesystem::temp_directory_path() / ("murukuno-bench-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(folder_);
        const Bytes& file = Mp3Of45Seconds();
        std::ofstream(folder_ / "track.mp3", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        std::filesystem::current_path(folder_);
        setenv("MURUKUNO_HEADLESS", "1", 1);
        platform::InitSound(true);
    }
    ~TrackOnDisk() {
        platform::ShutdownSound();
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
        std::filesystem::remove_all(folder_, ignored);
    }
    TrackOnDisk(const TrackOnDisk&) = delete;
    TrackOnDisk& operator=(const TrackOnDisk&) = delete;

private:
    std::filesystem::path folder_;
};

// What start-up waits for: the kit's load returns once the file is read and decoded whole.
void LoadMusicTrack(benchmark::State& state) {
    const TrackOnDisk track;
    for (auto _ : state) {
        const int handle = LoadSoundFile("track.mp3", 3, -1);
        state.PauseTiming();
        if (handle < 0) {
            state.SkipWithError("the MP3 did not load");
            return;
        }
        DeleteSound(handle, 0);
        state.ResumeTiming();
    }
}
BENCHMARK(LoadMusicTrack)->Unit(benchmark::kMillisecond)->Iterations(20);

// Three tracks loaded in a row, until all three are ready to play.
void LoadThreeTracksUntilPlayable(benchmark::State& state) {
    const TrackOnDisk track;
    for (auto _ : state) {
        int handles[3];
        for (int& handle : handles) {
            handle = LoadSoundFile("track.mp3", 3, -1);
        }
        for (const int handle : handles) {
            benchmark::DoNotOptimize(IsSoundPlaying(handle));
        }
        state.PauseTiming();
        for (const int handle : handles) {
            DeleteSound(handle, 0);
        }
        state.ResumeTiming();
    }
}
BENCHMARK(LoadThreeTracksUntilPlayable)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The same three as the start loads them: in one batch, decoded side by side.
void LoadThreeTracksSideBySide(benchmark::State& state) {
    const TrackOnDisk track;
    const char* const paths[] = {"track.mp3", "track.mp3", "track.mp3"};
    for (auto _ : state) {
        int handles[3];
        LoadSoundFiles(paths, 3, 3, handles);
        state.PauseTiming();
        for (const int handle : handles) {
            if (handle < 0) {
                state.SkipWithError("an MP3 did not load");
                return;
            }
            DeleteSound(handle, 0);
        }
        state.ResumeTiming();
    }
}
BENCHMARK(LoadThreeTracksSideBySide)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void DecodeWavEffect(benchmark::State& state) {
    // 22050 Hz mono, as a small effect often is: the path that converts and resamples.
    const bool resample = state.range(0) != 0;
    const int rate = resample ? 22050 : 44100;
    const int channels = resample ? 1 : 2;
    const Bytes file = sound_fixtures::Wav16(sound_fixtures::Sine(rate, channels, rate, 440.0, 0.5), channels, rate);
    for (auto _ : state) {
        auto sound = platform::audio::DecodeSound(file);
        benchmark::DoNotOptimize(sound);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(DecodeWavEffect)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
