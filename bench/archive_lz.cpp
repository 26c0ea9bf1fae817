// Decoding speed of our LZ streams against zlib's inflate and LZ4 on the same data: the
// game's data files, and text. Our streams come from our packer's encoder, zlib's from
// compress2 at level 6, LZ4's from its default compressor. Goal: at least three times
// inflate's speed; LZ4 is the reference we aim towards. The "ratio" counter is the packed
// size over the plain size.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "archive/lz_decoder.h"
#include "lz_encoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The plain bytes of one corpus and the three packed forms made from it, all filled together the
// first time Corpus asks for it.
struct Packed {
    Bytes plain;
    Bytes ours;
    Bytes zlib;
    Bytes lz4;
};

// Concatenates every file of the two data folders, in the order the directory lists them; a folder
// that is absent is skipped rather than failing.
Bytes GameData() {
    Bytes all;
    for (const char* folder : {"dat", "imagedat"}) {
        const std::filesystem::path path = std::filesystem::path(MURUKUNO_GAME_DIR) / folder;
        if (!std::filesystem::is_directory(path)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            std::ifstream in(entry.path(), std::ios::binary);
            all.insert(all.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return all;
}

// About 1 MB of word salad with a skewed vocabulary, like prose.
Bytes Text() {
    // A fixed seed, so every run times the same text.
    std::mt19937 random(11);
    std::vector<std::string> words;
    for (int i = 0; i < 2000; ++i) {
        std::string word;
        const int length = 2 + static_cast<int>(random() % 8);
        for (int c = 0; c < length; ++c) word += static_cast<char>('a' + random() % 26);
        words.push_back(word);
    }
    std::string text;
    while (text.size() < 1000000) {
        // Cubing u skews the pick towards the first words: u = 0.5 gives index 0.125 × 2000 = 250.
        // Since u < 1, the index stays below 2000.
        const double u = std::uniform_real_distribution<double>(0.0, 1.0)(random);
        text += words[static_cast<std::size_t>(u * u * u * static_cast<double>(words.size()))];
        // About one word in twelve ends a sentence with a full stop and a newline.
        text += random() % 12 == 0 ? ".\n" : " ";
    }
    return Bytes(text.begin(), text.end());
}

// Builds corpus 0 (game data) or 1 (text) on first use and keeps it for every later benchmark. An
// empty plain marks it as not built yet.
const Packed& Corpus(int which) {
    static Packed corpora[2];
    Packed& corpus = corpora[which];
    if (corpus.plain.empty()) {
        corpus.plain = which == 0 ? GameData() : Text();
        corpus.ours = dxapack::EncodeLz(corpus.plain);
        // compressBound is zlib's worst case for this input. compress2 writes the real packed size
        // back into zlibSize, which then trims the buffer.
        uLongf zlibSize = compressBound(static_cast<uLong>(corpus.plain.size()));
        corpus.zlib.resize(zlibSize);
        compress2(corpus.zlib.data(), &zlibSize, corpus.plain.data(), static_cast<uLong>(corpus.plain.size()), 6);
        corpus.zlib.resize(zlibSize);
        corpus.lz4.resize(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(corpus.plain.size()))));
        // LZ4 returns the bytes it wrote, and the buffer is cut to that size.
        const int lz4Size = LZ4_compress_default(
            reinterpret_cast<const char*>(corpus.plain.data()), reinterpret_cast<char*>(corpus.lz4.data()),
            static_cast<int>(corpus.plain.size()), static_cast<int>(corpus.lz4.size()));
        corpus.lz4.resize(static_cast<std::size_t>(lz4Size));
    }
    return corpus;
}

// Throughput counts plain bytes per iteration, so every decoder is measured on the same output
// size. The ratio is packed over plain: for example, 300,000 packed bytes over 1,000,000 plain
// gives 0.3.
void Finish(benchmark::State& state, const Packed& corpus, std::size_t packedSize) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.plain.size()));
    state.counters["ratio"] = static_cast<double>(packedSize) / static_cast<double>(corpus.plain.size());
    state.SetLabel(state.range(0) == 0 ? "game data" : "text");
}

void BM_DecodeLz(benchmark::State& state) {
    const Packed& corpus = Corpus(static_cast<int>(state.range(0)));
    Bytes out(corpus.plain.size());
    // An untimed decode with an outcome checks that our stream is well formed and gives back the
    // corpus exactly. The timed calls below pass no outcome.
    LzDecodeOutcome outcome{};
    DecodeLz(corpus.ours.data(), static_cast<std::uint32_t>(corpus.ours.size()), out.data(),
             static_cast<std::uint32_t>(out.size()), &outcome);
    if (!outcome.wellFormed || out != corpus.plain) state.SkipWithError("our stream did not decode to the corpus");
    for (auto _ : state) {
        DecodeLz(corpus.ours.data(), static_cast<std::uint32_t>(corpus.ours.size()), out.data(),
                 static_cast<std::uint32_t>(out.size()));
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state, corpus, corpus.ours.size());
}
// Arg 0 and Arg 1 pick the corpus through state.range(0).
BENCHMARK(BM_DecodeLz)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State& state) {
    const Packed& corpus = Corpus(static_cast<int>(state.range(0)));
    Bytes out(corpus.plain.size());
    for (auto _ : state) {
        // Reset every iteration, because uncompress replaces it with the number of bytes it wrote.
        uLongf size = static_cast<uLongf>(out.size());
        if (uncompress(out.data(), &size, corpus.zlib.data(), static_cast<uLong>(corpus.zlib.size())) != Z_OK)
            state.SkipWithError("zlib failed");
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state, corpus, corpus.zlib.size());
}
BENCHMARK(BM_ZlibInflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Lz4Decode(benchmark::State& state) {
    const Packed& corpus = Corpus(static_cast<int>(state.range(0)));
    Bytes out(corpus.plain.size());
    for (auto _ : state) {
        // A negative result is LZ4's sign of malformed input or too small an output.
        if (LZ4_decompress_safe(reinterpret_cast<const char*>(corpus.lz4.data()), reinterpret_cast<char*>(out.data()),
                                static_cast<int>(corpus.lz4.size()), static_cast<int>(out.size())) < 0)
            state.SkipWithError("LZ4 failed");
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state, corpus, corpus.lz4.size());
}
BENCHMARK(BM_Lz4Decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
