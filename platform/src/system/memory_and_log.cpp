/*
 * Allocation and log functions for the kit. KitAlloc and KitFree count live blocks under one
 * mutex, and FailAllocationsAfter can make KitAlloc return null after a set number of successes.
 * KitLog keeps the latest lines in memory for TakeKitLog. While file output is on and a session
 * begun by BeginLogSession is open, it also writes each line to Log.txt in that session's
 * directory.
 */
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/inspect.h"
#include "platform/kit.h"
#include "system/system.h"

namespace {

std::mutex allocMutex;
// 0 fails every call; a positive value counts down on each success, so 2 lets two allocations
// through and fails the third.
int allocationsBeforeFailure = -1;  // -1: never fail
int liveAllocations = 0;

std::mutex logMutex;
bool logFileEnabled = true;  // the kit's default; the game switches it off before start
std::optional<std::filesystem::path> logDirectory;
bool logFileStarted = false;
std::vector<std::string> logHistory;
constexpr std::size_t LogHistoryLimit = 1024;

}  // namespace

void* KitAlloc(std::size_t size, const char* /*tag*/, int /*line*/) {
    std::lock_guard lock(allocMutex);
    if (allocationsBeforeFailure == 0) {
        return nullptr;
    }
    // malloc(0) may return null; asking for one byte makes a zero size succeed and count like any
    // other.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory != nullptr) {
        ++liveAllocations;
        if (allocationsBeforeFailure > 0) {
            --allocationsBeforeFailure;
        }
    }
    return memory;
}

void KitFree(void* memory) {
    if (memory == nullptr) {
        return;
    }
    std::lock_guard lock(allocMutex);
    --liveAllocations;
    std::free(memory);
}

void KitLog(const char* text) {
    if (text == nullptr) {
        return;
    }
    std::lock_guard lock(logMutex);
    // At the limit the oldest line is dropped, so the history holds the latest 1024.
    if (logHistory.size() >= LogHistoryLimit) {
        logHistory.erase(logHistory.begin());  // nobody is reading it: keep memory bounded
    }
    logHistory.emplace_back(text);
    if (!logFileEnabled || !logDirectory) {
        return;
    }
    // Each run starts a fresh log, as the first line written tells.
    const auto mode = logFileStarted ? std::ios::app : std::ios::trunc;
    // The file is reopened for each line, so nothing stays open between lines or after
    // EndLogSession.
    std::ofstream out(*logDirectory / "Log.txt", std::ios::binary | std::ios::out | mode);
    out << text;
    logFileStarted = true;
}

int SetLogFileOutput(int enabled) {
    std::lock_guard lock(logMutex);
    logFileEnabled = enabled != 0;
    return 0;
}

namespace platform {

void BeginLogSession(const std::filesystem::path& directory) {
    std::lock_guard lock(logMutex);
    logDirectory = directory;
    // The session's first line truncates Log.txt; the lines after it append.
    logFileStarted = false;
}

void EndLogSession() {
    std::lock_guard lock(logMutex);
    logDirectory.reset();
}

}  // namespace platform

namespace platform::inspect {

void FailAllocationsAfter(int successfulAllocations) {
    std::lock_guard lock(allocMutex);
    // Any negative count turns failing off.
    allocationsBeforeFailure = successfulAllocations < 0 ? -1 : successfulAllocations;
}

int LiveAllocationCount() {
    std::lock_guard lock(allocMutex);
    return liveAllocations;
}

std::vector<std::string> TakeKitLog() {
    std::lock_guard lock(logMutex);
    std::vector<std::string> taken;
    // The swap leaves the history empty, so each line is handed out only once.
    taken.swap(logHistory);
    return taken;
}

}  // namespace platform::inspect
