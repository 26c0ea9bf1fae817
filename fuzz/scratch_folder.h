// A fresh current folder for a fuzz target's files, removed when the run ends.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// Makes <temp>/<prefix><pid>, enters it and returns it. libFuzzer ends with exit(), so the
// folder is removed by an atexit handler.
inline std::filesystem::path EnterScratchFolder(const std::string& prefix) {
    static std::filesystem::path toRemove;
    toRemove = std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()));
    std::filesystem::create_directories(toRemove);
    std::filesystem::current_path(toRemove);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::current_path(toRemove.parent_path(), ignored);
        std::filesystem::remove_all(toRemove, ignored);
    });
    return toRemove;
}
