// The generator against the standard library's Mersenne Twister, in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "random/sfmt.h"

static void BM_RandNext(benchmark::State& state) {
    RandSeed(1234);
    for (auto _ : state) benchmark::DoNotOptimize(RandNext());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandNext);

static void BM_StdMt19937(benchmark::State& state) {
    std::mt19937 engine(1234);
    for (auto _ : state) benchmark::DoNotOptimize(engine());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdMt19937);
