// Unscrambling archive bytes against a plain copy of the same bytes: the goal is at least
// half of memcpy's speed. Both run over a buffer that fits the cache, as a read does.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "archive/archive_key.h"

namespace {

constexpr std::size_t BufferSize = 256 * 1024;

void BM_Unscramble(benchmark::State& state) {
    std::vector<std::uint8_t> buffer(BufferSize, 0x5A);
    std::uint8_t key[ArchiveKeyLength];
    ExpandArchiveKey("Qzeb", key);
    // An odd start position, as a stored file's read usually has.
    const auto position = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        UnscrambleArchiveBytes(buffer.data(), BufferSize, position, key);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BufferSize));
}
BENCHMARK(BM_Unscramble)->Arg(0)->Arg(5);

void BM_Memcpy(benchmark::State& state) {
    std::vector<std::uint8_t> source(BufferSize, 0x5A);
    std::vector<std::uint8_t> target(BufferSize);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), BufferSize);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BufferSize));
}
BENCHMARK(BM_Memcpy);

}  // namespace
