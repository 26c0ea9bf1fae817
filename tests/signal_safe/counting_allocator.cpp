/*
 * Counts the C allocation calls made between ArmAllocationCount and DisarmAllocationCount. Where
 * MURUKUNO_COUNTS_ALLOCATIONS is set, each allocation entry point is replaced by a wrapper that
 * counts while armed and hands the call to glibc's internal function.
 */
#include "signal_safe/counting_allocator.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace {

std::atomic<bool> armed{false};
std::atomic<int> allocations{0};

}  // namespace

// Resets the count before arming, so counts from an earlier run never add in.
void ArmAllocationCount() {
    allocations = 0;
    armed = true;
}

int DisarmAllocationCount() {
    armed = false;
    return allocations.load();
}

#if MURUKUNO_COUNTS_ALLOCATIONS
namespace {

// Atomic, so a call from a signal handler or another thread still adds one. Only the count
// matters, so relaxed order is enough.
void Count() {
    if (armed.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

// glibc's own allocator under its internal names, which a replacement may call.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);

void* malloc(std::size_t size) {
    Count();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    Count();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
    Count();
    return __libc_realloc(pointer, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    Count();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    Count();
    return __libc_memalign(alignment, size);
}
// On failure it returns ENOMEM and leaves *result unwritten.
int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    Count();
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr) return ENOMEM;
    *result = pointer;
    return 0;
}
// Not counted: only allocations are counted.
void free(void* pointer) { __libc_free(pointer); }
}
#endif
