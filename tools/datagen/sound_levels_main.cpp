// murukuno_sound_levels: the level figures of what the game plays.
//
//   murukuno_sound_levels data GAME_DIR
//       the figures of --report (and its check) for the sounds already in a game folder
//   murukuno_sound_levels capture FILE.wav [FROM-TO]...
//       for a headless sound capture (16-bit stereo, 882 frames a pass): its length in
//       passes, peak and number of samples at full scale, then for each range of passes
//       the median and loudest 50 ms RMS in dBFS, one line each.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio_probe.h"
#include "balance.h"
#include "loudness.h"

namespace {

constexpr std::size_t PassFrames = 882;

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The samples of a 16-bit stereo WAV at 44,100 Hz, folded to mono by the louder side.
std::vector<double> captureSamples(const std::vector<std::uint8_t>& bytes, std::size_t& fullScale, double& peak) {
    const datagen::WavChunks wav = datagen::findWavChunks(bytes);
    if (wav.encoding != 1 || wav.channels != 2 || wav.sampleRate != 44100 || wav.bitsPerSample != 16)
        throw std::runtime_error("not 16-bit stereo PCM at 44100 Hz");
    const std::size_t count = wav.dataBytes / 4;
    std::vector<double> mono(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::int16_t lr[2];
        std::memcpy(lr, wav.data + 4 * i, 4);
        for (const std::int16_t s : lr) {
            fullScale += (s == 32767 || s == -32768) ? 1 : 0;
            peak = std::max(peak, std::abs(s / 32768.0));
        }
        mono[i] = std::abs(lr[0]) >= std::abs(lr[1]) ? lr[0] / 32768.0 : lr[1] / 32768.0;
    }
    return mono;
}

int capture(int argc, char** argv) {
    std::size_t fullScale = 0;
    double peak = 0.0;
    const std::vector<double> mono = captureSamples(readFile(argv[2]), fullScale, peak);
    std::printf("passes %zu (%zu frames, %zu over)\n", mono.size() / PassFrames, mono.size(), mono.size() % PassFrames);
    std::printf("peak %.2f dBFS, %zu samples at full scale\n", datagen::toDb(peak), fullScale);
    for (int i = 3; i < argc; ++i) {
        std::size_t from = 0;
        std::size_t to = 0;
        if (std::sscanf(argv[i], "%zu-%zu", &from, &to) != 2 || from >= to) throw std::runtime_error("bad range");
        const std::size_t begin = std::min(from * PassFrames, mono.size());
        const std::size_t end = std::min(to * PassFrames, mono.size());
        const datagen::Loudness l = datagen::measure(
            {mono.begin() + static_cast<std::ptrdiff_t>(begin), mono.begin() + static_cast<std::ptrdiff_t>(end)});
        std::printf("%zu-%zu median %.2f loudest %.2f\n", from, to, l.medianDb, l.loudestDb);
    }
    return 0;
}

int data(const std::string& gameDir) {
    std::vector<datagen::OutputFile> files;
    for (const char* name :
         {"se_start.wav", "se_step.wav", "se_death.ogg", "se_prize.ogg", "se_break.wav", "se_goal.ogg", "hit_p08_b.wav",
          "mecha27.wav", "swing37_a.wav", "beep14.wav", "bell02.wav", "game_zumiteka_1_battle31.mp3",
          "game_zumiteka_5_town22.mp3", "game_zumiteka_1_battle28.mp3"})
        files.push_back({std::string("dat/") + name, readFile(gameDir + "/dat/" + name)});
    const auto sounds = datagen::measureSounds(files);
    std::fputs(datagen::balanceReport(sounds).c_str(), stdout);
    const auto problems = datagen::balanceProblems(sounds);
    for (const auto& problem : problems) std::printf("problem: %s\n", problem.c_str());
    return problems.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc >= 3 && std::strcmp(argv[1], "capture") == 0) return capture(argc, argv);
        if (argc == 3 && std::strcmp(argv[1], "data") == 0) return data(argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "murukuno_sound_levels: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: murukuno_sound_levels data GAME_DIR | capture FILE.wav [FROM-TO]...\n");
    return 2;
}
