// Start-up and whole-run costs of the real executable, headless, from its game folder:
// process start to the first presented frame, the CPU time of one title-screen pass, and
// the peak memory of a run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/app/scene.h"
#include "game/app/startup.h"
#include "game/base/keys.h"
#include "platform/kit.h"

namespace {

// Runs the game headless until the given pass; returns the child's resource usage.
rusage RunGame(int exitPass) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(MURUKUNO_GAME_DIR) != 0) ::_exit(120);
        ::setenv("MURUKUNO_HEADLESS", "1", 1);
        ::setenv("MURUKUNO_EXIT_FRAME", std::to_string(exitPass).c_str(), 1);
        ::setenv("MURUKUNO_TIME", "1000000", 1);
        ::execl("./murukuno", "murukuno", static_cast<char*>(nullptr));
        ::_exit(121);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    return usage;
}

// Exit at pass 1: start-up, one presented frame, shut-down.
void BM_StartupToFirstFrame(benchmark::State& state) {
    for (auto _ : state) RunGame(1);
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_PeakMemoryOf500Passes(benchmark::State& state) {
    long peakKb = 0;
    for (auto _ : state) peakKb = RunGame(500).ru_maxrss;
    state.counters["peak_MiB"] = static_cast<double>(peakKb) / 1024.0;
}
BENCHMARK(BM_PeakMemoryOf500Passes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One main-loop pass without the pacing sleep: sample keys, update and draw the title
// screen, present.
void BM_TitlePass(benchmark::State& state) {
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(MURUKUNO_GAME_DIR);
    ::setenv("MURUKUNO_HEADLESS", "1", 1);
    SetScreenMode(320, 240, 16, 60);
    if (InitializeSystem() != 0 || InitGame() == 0) {
        state.SkipWithError("the game could not start");
        return;
    }
    SetDrawTarget(BackScreen);
    SetDefaultFontFace("ＭＳ 明朝", -1);
    SetDefaultFontSize(10);
    for (auto _ : state) {
        ClearDrawTarget();
        UpdateKeys();
        UpdateFrame();
        DrawFrame();
        PresentScreen();
    }
    ShutDownSystem();
    std::filesystem::current_path(previous);
}
BENCHMARK(BM_TitlePass)->Unit(benchmark::kMicrosecond);

}  // namespace
