/*
 * Measures a sound as the game will play it: asHeard runs it through an SDL audio stream to
 * HeardRate, measure takes peak, mean and 50 ms RMS levels from the result, and levellingGain
 * turns those into the gain quantise applies when making 16-bit samples.
 */
#include "loudness.h"

#include <SDL_audio.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace datagen {

namespace {

struct StreamDeleter {
    void operator()(SDL_AudioStream* s) const { SDL_FreeAudioStream(s); }
};

// Through an SDL audio stream exactly as the game's loader does: the source format in,
// the game's rate out, with silence pushed after the sound to flush the resampler, and
// the result cut to the sound's length at the new rate.
template <typename Sample>
std::vector<Sample> resample(const std::vector<Sample>& in, int rate, SDL_AudioFormat format) {
    std::unique_ptr<SDL_AudioStream, StreamDeleter> stream(SDL_NewAudioStream(format, 1, rate, format, 1, HeardRate));
    if (!stream) throw std::runtime_error(std::string("SDL cannot convert: ") + SDL_GetError());
    const std::vector<Sample> silence(static_cast<std::size_t>(rate / 10 + 2048), Sample{});
    for (const auto* part : {&in, &silence}) {
        if (!part->empty() &&
            SDL_AudioStreamPut(stream.get(), part->data(), static_cast<int>(part->size() * sizeof(Sample))) != 0)
            throw std::runtime_error("SDL conversion failed");
    }
    SDL_AudioStreamFlush(stream.get());
    std::vector<Sample> out(static_cast<std::size_t>(SDL_AudioStreamAvailable(stream.get())) / sizeof(Sample));
    const int got = SDL_AudioStreamGet(stream.get(), out.data(), static_cast<int>(out.size() * sizeof(Sample)));
    out.resize(static_cast<std::size_t>(std::max(got, 0)) / sizeof(Sample));
    // The expected length, rounded to nearest: 1000 samples at 22,050 Hz give 2000 frames at
    // 44,100 Hz; the resize below cuts the flushed tail, or pads with zeros, to exactly that
    // length.
    const auto frames = (static_cast<std::uint64_t>(in.size()) * HeardRate + static_cast<std::uint64_t>(rate) / 2) /
                        static_cast<std::uint64_t>(rate);
    out.resize(static_cast<std::size_t>(frames), Sample{});
    return out;
}

}  // namespace

double toDb(double amplitude) { return amplitude > 1e-10 ? 20.0 * std::log10(amplitude) : -200.0; }
double fromDb(double db) { return std::pow(10.0, db / 20.0); }

std::vector<double> asHeard(const std::vector<double>& samples, int sampleRate) {
    if (sampleRate == HeardRate) return samples;
    // Narrowed to 32-bit floats, the format the stream is opened with; values past full scale are
    // passed on, not clipped.
    const std::vector<float> in(samples.begin(), samples.end());
    const std::vector<float> out = resample(in, sampleRate, AUDIO_F32SYS);
    return {out.begin(), out.end()};
}

std::vector<double> asHeard(const Pcm& pcm) {
    const std::vector<std::int16_t> out =
        pcm.sampleRate == HeardRate ? pcm.samples : resample(pcm.samples, pcm.sampleRate, AUDIO_S16SYS);
    std::vector<double> heard(out.size());
    std::transform(out.begin(), out.end(), heard.begin(), [](std::int16_t s) { return s / 32768.0; });
    return heard;
}

Loudness measure(const std::vector<double>& heard) {
    Loudness result;
    if (heard.empty()) return result;
    double peak = 0.0;
    double sum = 0.0;
    for (const double s : heard) {
        peak = std::max(peak, std::abs(s));
        sum += s;
    }
    result.peakDb = toDb(peak);
    result.dcOffset = sum / static_cast<double>(heard.size());
    const std::size_t window = HeardRate / 20;
    const std::size_t hop = HeardRate / 100;
    std::vector<double> levels;
    // The start == 0 test gives a sound shorter than 50 ms one window, whose energy is still
    // divided by the full window as if padded with silence; at 44,100 Hz a window is 2205 samples
    // and the hop 441.
    for (std::size_t start = 0; start == 0 || start + window <= heard.size(); start += hop) {
        const std::size_t end = std::min(start + window, heard.size());
        double energy = 0.0;
        for (std::size_t i = start; i < end; ++i) energy += heard[i] * heard[i];
        // Windows of pure digital silence are dropped from every level, the loudest as well as the
        // median.
        if (energy > 0.0) levels.push_back(std::sqrt(energy / static_cast<double>(window)));
    }
    if (levels.empty()) return result;
    std::sort(levels.begin(), levels.end());
    result.loudestDb = toDb(levels.back());
    result.medianDb = toDb(levels[levels.size() / 2]);
    return result;
}

double levellingGain(const std::vector<double>& samples, int sampleRate, const LevelTarget& target) {
    const Loudness unscaled = measure(asHeard(samples, sampleRate));
    const double level = target.by == LevelTarget::By::Loudest ? unscaled.loudestDb : unscaled.medianDb;
    // A sound with no window above silence gets gain 0.
    if (level <= -200.0) return 0.0;
    // The smaller of two gains: a median of -30 dB aimed at -24 dB asks +6 dB, but a heard peak of
    // -5 dB allows only +3.5 dB under CeilingDb, so about 1.5 is returned.
    return std::min(fromDb(target.db - level), fromDb(CeilingDb - unscaled.peakDb));
}

std::vector<std::int16_t> quantise(const std::vector<double>& samples, double gain) {
    std::vector<std::int16_t> out(samples.size());
    // Clamping to -1..32767/32768 before scaling by 32768 keeps every result in int16 range: -1
    // maps to -32768 and the top to 32767.
    for (std::size_t i = 0; i < samples.size(); ++i)
        out[i] =
            static_cast<std::int16_t>(std::lround(std::clamp(samples[i] * gain, -1.0, 32767.0 / 32768.0) * 32768.0));
    return out;
}

}  // namespace datagen
