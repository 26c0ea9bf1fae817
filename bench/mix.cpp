// The audio callback's work: summing the sounds that play and limiting the sum. One
// iteration mixes what the device asks for at a time (1024 frames, 23 ms at 44,100 Hz).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/mixer.h"

namespace {

using platform::audio::Limiter;
using platform::audio::Mixer;
using platform::audio::OutputChannels;
using platform::audio::OutputRate;
using platform::audio::PcmSound;

constexpr std::size_t CallbackFrames = 1024;

// A second of a sine at the given peak, as every decoded sound is kept.
PcmSound Tone(double frequency, double peak) {
    PcmSound sound;
    sound.samples.resize(static_cast<std::size_t>(OutputRate) * OutputChannels);
    for (std::size_t frame = 0; frame < sound.FrameCount(); ++frame) {
        const double value = peak * std::sin(2.0 * M_PI * frequency * static_cast<double>(frame) / OutputRate);
        sound.samples[frame * 2] = static_cast<std::int16_t>(value);
        sound.samples[frame * 2 + 1] = static_cast<std::int16_t>(value);
    }
    return sound;
}

// Range(0): sounds playing at once, each looped at a third of full scale, so that from
// three on their sum needs the limiter.
void MixVoices(benchmark::State& state) {
    Mixer mixer;
    for (int i = 0; i < state.range(0); ++i) {
        const int handle = mixer.Add(Tone(220.0 * (i + 1), 11000.0), 3);
        mixer.Start(handle, true, true);
    }
    std::vector<std::int16_t> out(CallbackFrames * OutputChannels);
    for (auto _ : state) {
        mixer.Render(out.data(), CallbackFrames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(CallbackFrames));
}
BENCHMARK(MixVoices)->Arg(0)->Arg(1)->Arg(4)->Arg(8);

// The limiter alone, on a sum within the ceiling and on one far above it.
void LimitSum(benchmark::State& state) {
    Limiter limiter;
    std::vector<std::int32_t> in(CallbackFrames * OutputChannels);
    for (std::size_t i = 0; i < in.size(); ++i) {
        in[i] =
            static_cast<std::int32_t>(static_cast<double>(state.range(0)) * std::sin(0.05 * static_cast<double>(i)));
    }
    std::vector<std::int16_t> out(in.size());
    for (auto _ : state) {
        limiter.Process(in.data(), out.data(), CallbackFrames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(CallbackFrames));
}
BENCHMARK(LimitSum)->Arg(20000)->Arg(90000);

}  // namespace
