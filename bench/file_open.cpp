// Opening data files the way the archive probe does: every open of "dat\\x" first tries
// the upper-cased folders of its full path as archives, and each of those names has to
// be matched against the disk without regard to case.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kit.h"
#include "platform/win_path.h"

namespace {

class GameFolder {
public:
    GameFolder() {
        root_ = std::filesystem::temp_directory_path() / ("murukuno-bench-" + std::to_string(getpid())) / "game";
        std::filesystem::create_directories(root_ / "dat");
        for (int i = 0; i < 40; ++i) {  // a folder about as full as the game's
            std::ofstream(root_ / "dat" / ("effect" + std::to_string(i) + ".wav")) << "x";
        }
        std::ofstream(root_ / "dat" / "ztitle.png", std::ios::binary) << std::string(256 * 1024, 'p');
        root_ = std::filesystem::canonical(root_);
    }
    ~GameFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root_.parent_path(), ignored);
    }
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    // The upper-cased Windows spelling of a path inside the folder.
    std::string UpperZ(const std::string& relative) const {
        std::string text = "Z:" + (root_ / relative).string();
        for (char& c : text) {
            c = c == '/' ? '\\' : (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        }
        return text;
    }

private:
    std::filesystem::path root_;
};

// Every folder prefix of the full path, as archive names that do not exist, then the file.
void BM_ArchiveProbeAndPlainOpen(benchmark::State& state) {
    GameFolder folder;
    const std::string full = folder.UpperZ("dat/ztitle.png");
    std::vector<std::string> probes;
    for (std::size_t at = full.find('\\', 3); at != std::string::npos; at = full.find('\\', at + 1)) {
        probes.push_back(full.substr(0, at) + ".DXA");
    }
    for (auto _ : state) {
        for (const std::string& probe : probes) {
            benchmark::DoNotOptimize(OpenDiskFile(probe.c_str(), 0, 1, 1));
        }
        DiskFile* file = OpenDiskFile(full.c_str(), 0, 1, 0);
        benchmark::DoNotOptimize(file);
        CloseDiskFile(file);
    }
}
BENCHMARK(BM_ArchiveProbeAndPlainOpen);

void BM_WholeFileThroughTheFileLayer(benchmark::State& state) {
    GameFolder folder;
    const std::string path = folder.UpperZ("dat/ztitle.png");
    const CFileAccessTable& files = FileAccess();
    std::vector<char> buffer(256 * 1024);
    for (auto _ : state) {
        const std::uint32_t handle = files.open(path.c_str(), 0, 1, 0);
        benchmark::DoNotOptimize(files.read(buffer.data(), 1, buffer.size(), handle));
        files.close(handle);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(buffer.size()));
}
BENCHMARK(BM_WholeFileThroughTheFileLayer);

}  // namespace
