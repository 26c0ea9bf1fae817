// The last word on memory: an allocation failure that no caller turned into a result ends
// the program with one line and exit code 1 instead of an abort and its core.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <new>

#include "system/signal_safe_text.h"
#include "system/system.h"

namespace platform {
namespace {

constexpr char OutOfMemoryLine[] = "murukuno: the machine's memory limit is too small\n";

std::terminate_handler previousHandler = nullptr;

bool EndedByBadAlloc() {
    const std::exception_ptr current = std::current_exception();
    if (!current) return false;
    try {
        std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (...) {
        return false;
    }
}

// With no exception in flight the library itself may have found no memory for the one it
// was about to throw: then memory of that size cannot be had now either.
bool NoExceptionForLackOfMemory() {
    if (std::current_exception()) return false;
    void* probe = std::malloc(4096);
    if (probe == nullptr) return true;
    std::free(probe);
    return false;
}

void EndOnLackOfMemory() {
    if (EndedByBadAlloc() || NoExceptionForLackOfMemory()) {
        // Threads that run short side by side say it once: the first ends the process.
        static std::atomic_flag ending;  // clear
        if (ending.test_and_set()) {
            for (;;) ::pause();
        }
        // Nothing is torn down and nothing saved: the game saves only at a normal end.
        WriteToStderr({OutOfMemoryLine});
        ::_exit(1);
    }
    if (previousHandler != nullptr) previousHandler();
    std::abort();
}

}  // namespace

void InstallOutOfMemoryEnd() {
    static const bool installed = [] {
        previousHandler = std::set_terminate(EndOnLackOfMemory);
        return true;
    }();
    static_cast<void>(installed);
}

}  // namespace platform
