// Start-up decodes three 30-60 s MP3 tracks whole, side by side, and the sound effects,
// before the first frame; this measures how long that takes per file and for the three,
// and how much memory loading large sound files takes beside what they hold once decoded.
#include "archive/data_file_routing.h"
#include "audio/audio.h"
#include "audio/decode.h"
#include "files/file_layer.h"
#include "platform/kit.h"
#include "platform/sound_batch.h"
#include "sound_fixtures.h"

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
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

// Files written by `write` into a folder of their own, which becomes the current directory.
class SoundFolder {
public:
    explicit SoundFolder(const std::function<void(const std::filesystem::path&)>& write)
        : folder_(std::filesystem::temp_directory_path() / ("murukuno-bench-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(folder_);
        write(folder_);
        std::filesystem::current_path(folder_);
        setenv("MURUKUNO_HEADLESS", "1", 1);
        platform::InitSound(true);
    }
    ~SoundFolder() {
        platform::ShutdownSound();
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
        std::filesystem::remove_all(folder_, ignored);
    }
    SoundFolder(const SoundFolder&) = delete;
    SoundFolder& operator=(const SoundFolder&) = delete;

private:
    std::filesystem::path folder_;
};

// The MP3 track as track.mp3.
class TrackOnDisk : public SoundFolder {
public:
    TrackOnDisk()
        : SoundFolder([](const std::filesystem::path& folder) {
              const Bytes& file = Mp3Of45Seconds();
              std::ofstream(folder / "track.mp3", std::ios::binary)
                  .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
          }) {}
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

// A WAV of `seconds` of silence, written a piece at a time: the benchmark's own memory stays
// out of the peak it measures.
void WriteSilentWav(const std::filesystem::path& file, std::uint16_t tag, int channels, int rate, int bits,
                    int seconds) {
    const std::uint64_t bytes =
        std::uint64_t{static_cast<std::uint32_t>(channels * bits / 8 * rate)} * static_cast<std::uint32_t>(seconds);
    Bytes header = sound_fixtures::Wav(tag, channels, rate, bits, {});
    const auto putU32 = [&header](std::size_t at, std::uint64_t value) {
        for (int i = 0; i < 4; ++i) {
            header[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    };
    putU32(4, header.size() - 8 + bytes);
    putU32(header.size() - 4, bytes);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    const std::vector<char> zeros(std::size_t{1} << 20, 0);
    for (std::uint64_t left = bytes; left > 0;) {
        const std::uint64_t part = std::min<std::uint64_t>(left, zeros.size());
        out.write(zeros.data(), static_cast<std::streamsize>(part));
        left -= part;
    }
}

// A field of /proc/self/status in KiB.
std::int64_t StatusKib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string name;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) {
            return std::strtoll(line.c_str() + std::strlen(field), nullptr, 10);
        }
    }
    return -1;
}

struct LargeSounds {
    const char* name;
    std::uint16_t tag;
    int channels;
    int rate;
    int bits;
    int seconds;
    int count;  // copies of the file, loaded in one batch
};

// The cases of the memory test: six 120 MB float WAVs as the effects, three 440 s WAVs as the
// music, one WAV of almost ten minutes at 4 kHz.
constexpr LargeSounds LargeSoundCases[] = {
    {"six float WAVs of 120 MB", 3, 2, 44100, 64, 170, 6},
    {"three 440 s WAVs", 1, 2, 44100, 16, 440, 3},
    {"one 590 s WAV at 4 kHz", 1, 1, 4000, 16, 590, 1},
};

// The files in "dat", or packed by the game's packer into "dat.dxa" in its place and read
// through the archive layer, as the archived game reads them.
class LargeSoundFolder : public SoundFolder {
public:
    LargeSoundFolder(const LargeSounds& sounds, bool archived)
        : SoundFolder([&](const std::filesystem::path& path) {
              const std::filesystem::path dat = path / "dat";
              std::filesystem::create_directories(dat);
              WriteSilentWav(dat / "0.wav", sounds.tag, sounds.channels, sounds.rate, sounds.bits, sounds.seconds);
              for (int i = 1; i < sounds.count; ++i) {
                  std::filesystem::create_hard_link(dat / "0.wav", dat / (std::to_string(i) + ".wav"));
              }
              if (archived) {
                  const std::string pack = std::string("'") + MURUKUNO_DXAPACK + "' --quiet '" + dat.string() + "' '" +
                                           (path / "dat.dxa").string() + "'";
                  if (std::system(pack.c_str()) == 0) {
                      std::filesystem::remove_all(dat);
                  }
              }
          }),
          archived_(archived) {
        if (archived) {
            RegisterArchiveLayer(MakeArchiveLayer());
            platform::InstallFileLayer();
            SetArchiveKey(MURUKUNO_ARCHIVE_KEY_FOR_BENCH);
        }
    }
    ~LargeSoundFolder() {
        if (archived_) {
            platform::ShutdownFileLayer();
            RegisterArchiveLayer(ArchiveLayer{});
        }
    }
    LargeSoundFolder(const LargeSoundFolder&) = delete;
    LargeSoundFolder& operator=(const LargeSoundFolder&) = delete;

    // The files are where the loads look for them (the current directory is the folder).
    bool Ready() const { return std::filesystem::exists(archived_ ? "dat.dxa" : "dat"); }

private:
    bool archived_;
};

// The resident memory that loading them adds at its peak (the peak since just before the
// load, less what the process held then), beside what the sounds hold once decoded, from a
// folder (second argument 0) and from an archive (1). The start keeps the difference, the
// headroom, within 100 MB.
void LoadLargeSoundFiles(benchmark::State& state) {
    const LargeSounds& sounds = LargeSoundCases[state.range(0)];
    const bool archived = state.range(1) != 0;
    state.SetLabel(std::string(sounds.name) + (archived ? ", archived" : ""));
    const LargeSoundFolder folder(sounds, archived);
    if (!folder.Ready()) {
        state.SkipWithError("the packer failed");
        return;
    }
    std::vector<std::string> names;
    std::vector<const char*> paths;
    for (int i = 0; i < sounds.count; ++i) {
        names.push_back("dat\\" + std::to_string(i) + ".wav");
    }
    for (const std::string& name : names) {
        paths.push_back(name.c_str());
    }
    const double decodedMib = static_cast<double>(sounds.count) * sounds.seconds * 44100.0 * 4 / (1 << 20);
    double peakMib = 0;
    for (auto _ : state) {
        // Resets the peak to what is resident now.
        std::ofstream("/proc/self/clear_refs") << "5";
        const std::int64_t before = StatusKib("VmRSS:");
        std::vector<int> handles(paths.size());
        LoadSoundFiles(paths.data(), sounds.count, 3, handles.data());
        const std::int64_t peak = StatusKib("VmHWM:");
        state.PauseTiming();
        for (const int handle : handles) {
            if (handle < 0) {
                state.SkipWithError("a WAV did not load");
                return;
            }
            DeleteSound(handle, 0);
        }
        peakMib = std::max(peakMib, static_cast<double>(peak - before) / 1024);
        state.ResumeTiming();
    }
    state.counters["decoded_MiB"] = decodedMib;
    state.counters["peak_MiB"] = peakMib;
    state.counters["headroom_MiB"] = peakMib - decodedMib;
}
BENCHMARK(LoadLargeSoundFiles)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
