// The kit's life and the machine's services: starting and ending the kit and the run
// (signals, a lost display), the clock, memory and the kit's log.
#pragma once

#include <cstdint>
#include <filesystem>

namespace platform {

// True once SIGINT, SIGTERM or SIGHUP asked the game to end; ProcessMessage then reports
// the window closed, so the game ends the way it does when its window closes.
bool StopSignalled();
// The display is gone: one line, the game's abrupt-end handler, exit code 1, nothing else.
[[noreturn]] void EndAtOnce(const char* why);
// Once `seconds` have passed, the process ends by SIGALRM with its default action, which
// nothing of the kit or the game takes over, whatever a launcher left SIGALRM at; the
// calling thread takes the signal (as will any thread that does not block it).
// Async-signal-safe.
void ArmWatchdog(unsigned seconds);
// From here on an allocation failure that escapes ends the program with one line saying
// the machine's memory limit is too small, exit code 1 (out_of_memory.cpp). Once is enough.
void InstallOutOfMemoryEnd();

// Sets the headless clock's reading; GetMilliseconds gives its low 32 bits (clock.cpp).
void SetVirtualClock(std::int64_t milliseconds);

// KitLog writes into <directory>/Log.txt between these two calls while the log is on
// (memory_and_log.cpp).
void BeginLogSession(const std::filesystem::path& directory);
void EndLogSession();

}  // namespace platform
