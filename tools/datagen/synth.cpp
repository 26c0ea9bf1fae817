#include "synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace datagen {

namespace {

// Polynomial correction of a step discontinuity; removes most of the aliasing
// that a naive square would fold back into the audible range.
double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

}  // namespace

double Oscillator::next(Wave wave, double frequency, double duty) {
    const double dt = std::clamp(frequency / sampleRate_, 0.0, 0.5);
    double value = 0.0;
    switch (wave) {
    case Wave::Square: {
        value = phase_ < duty ? 1.0 : -1.0;
        value += polyBlep(phase_, dt);
        double shifted = phase_ - duty;
        if (shifted < 0.0) shifted += 1.0;
        value -= polyBlep(shifted, dt);
        value -= 2.0 * duty - 1.0;  // no DC, whatever the duty
        break;
    }
    case Wave::Triangle:
        value = phase_ < 0.5 ? 4.0 * phase_ - 1.0 : 3.0 - 4.0 * phase_;
        break;
    case Wave::Sine:
        value = std::sin(2.0 * std::numbers::pi * phase_);
        break;
    case Wave::Noise: {
        noisePhase_ += frequency * 16.0 / sampleRate_;
        while (noisePhase_ >= 1.0) {
            noisePhase_ -= 1.0;
            const auto bit = static_cast<std::uint16_t>((lfsr_ ^ (lfsr_ >> 1)) & 1u);
            lfsr_ = static_cast<std::uint16_t>((lfsr_ >> 1) | (bit << 14));
            noiseValue_ = (lfsr_ & 1u) != 0 ? 1.0 : -1.0;
        }
        value = noiseValue_;
        break;
    }
    }
    phase_ += dt;
    if (phase_ >= 1.0) phase_ -= 1.0;
    return value;
}

double noteFrequency(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

Pcm renderEffect(const std::vector<Layer>& layers, int sampleRate, double loudestDb) {
    std::vector<double> mix;
    for (const Layer& layer : layers) {
        Oscillator osc(sampleRate);
        std::size_t pos = 0;
        for (const Segment& seg : layer) {
            const auto n = static_cast<std::size_t>(std::lround(seg.seconds * sampleRate));
            if (mix.size() < pos + n) mix.resize(pos + n, 0.0);
            for (std::size_t i = 0; i < n; ++i) {
                const double t = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0;
                // Glide in pitch exponentially, so sweeps sound even across octaves.
                const double f = seg.freqStart * std::pow(seg.freqEnd / seg.freqStart, t);
                const double v = seg.volStart + (seg.volEnd - seg.volStart) * t;
                mix[pos + i] += v * osc.next(seg.wave, f, seg.duty);
            }
            pos += n;
        }
    }
    // Noise bursts and uneven layers leave a mean that would only eat headroom (and thump
    // when the sound starts over the music).
    double mean = 0.0;
    for (const double v : mix) mean += v;
    mean /= mix.empty() ? 1.0 : static_cast<double>(mix.size());
    for (double& v : mix) v -= mean;
    // Short fades keep the first and last samples at zero: no click at start or stop.
    const std::size_t fade = std::min<std::size_t>(mix.size() / 2, static_cast<std::size_t>(sampleRate / 500));
    for (std::size_t i = 0; i < fade; ++i) {
        const double g = static_cast<double>(i) / static_cast<double>(fade);
        mix[i] *= g;
        mix[mix.size() - 1 - i] *= g;
    }
    Pcm pcm;
    pcm.sampleRate = sampleRate;
    pcm.samples = quantise(mix, levellingGain(mix, sampleRate, {LevelTarget::By::Loudest, loudestDb}));
    return pcm;
}

}  // namespace datagen
