// A step run in a child process (a death test) under an address-space limit (setrlimit
// RLIMIT_AS) just above what the child maps already.
#pragma once

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

// Sanitizers reserve more address space than any such limit leaves.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ADDRESS_SPACE_CAN_BE_LIMITED 0
#else
#define ADDRESS_SPACE_CAN_BE_LIMITED 1
#endif

// Limits the address space to what is in use and `moreBytes` more; false when it cannot.
inline bool LimitAddressSpaceToInUsePlus(std::size_t moreBytes) {
    // Large blocks from fresh mappings, and the free heap given back, so that what was
    // freed before cannot serve the allocations that the limit is for.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    malloc_trim(0);
    // (The child is a fresh process: arenas that earlier tests' threads reserved would
    // serve such allocations without new address space.)
    long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) {
        return false;
    }
    const bool read = std::fscanf(statm, "%ld", &pages) == 1;
    std::fclose(statm);
    if (!read) {
        return false;
    }
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + moreBytes;
    const rlimit cap{limit, limit};
    return setrlimit(RLIMIT_AS, &cap) == 0;
}
