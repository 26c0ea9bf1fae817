// Loading every data file of the game through the file layer, from the archived game
// folder against the plain one: the goal is at most 1.2 times the time. Archives stay open
// between loads, as they do in the game.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_table.h"
#include "archive/data_file_routing.h"

namespace {

// "dat\\x.wav" and the like: what the game asks for.
std::vector<std::string> GameDataPaths() {
    std::vector<std::string> paths;
    for (const char* folder : {"dat", "imagedat"})
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(MURUKUNO_GAME_DIR) / folder))
            paths.push_back(std::string(folder) + "\\" + entry.path().filename().string());
    return paths;
}

void LoadAll(benchmark::State& state, const char* gameDir) {
    const std::vector<std::string> paths = GameDataPaths();
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(gameDir);
    ResetArchiveState();
    SetArchiveKeyString(MURUKUNO_ARCHIVE_KEY_FOR_BENCH);
    std::vector<std::uint8_t> buffer;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& path : paths) {
            const std::uint32_t handle = OpenDataFile(path.c_str(), 0, 1, 0);
            if (handle == 0) {
                state.SkipWithError(("cannot open " + path).c_str());
                break;
            }
            // As the kit's loaders do: the size from a seek to the end, then one read.
            SeekDataFile(handle, 0, 2);
            const std::int64_t size = TellDataFile(handle);
            SeekDataFile(handle, 0, 0);
            buffer.resize(static_cast<std::size_t>(size));
            bytes += ReadDataFile(buffer.data(), 1, buffer.size(), handle);
            CloseDataFile(handle);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    ShutdownArchives();
    std::filesystem::current_path(saved);
    state.SetBytesProcessed(bytes);
}

void BM_LoadFromFolders(benchmark::State& state) { LoadAll(state, MURUKUNO_GAME_DIR); }
BENCHMARK(BM_LoadFromFolders)->Unit(benchmark::kMillisecond);

void BM_LoadFromArchives(benchmark::State& state) { LoadAll(state, MURUKUNO_ARCHIVED_GAME_DIR); }
BENCHMARK(BM_LoadFromArchives)->Unit(benchmark::kMillisecond);

}  // namespace
