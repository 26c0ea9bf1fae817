// The program's one pseudo-random generator: SFMT-19937 with 32-bit outputs.
#pragma once

#include <cstdint>

// Starts the sequence for this seed from its beginning, whatever was drawn before.
void RandSeed(std::uint32_t seed);

// The generator's state, exposed only so that RandNext can be inlined: an output is one
// array read, and every 624th output regenerates the whole state.
namespace sfmt_detail {
inline constexpr int N32 = 624;
extern std::uint32_t w[N32];
extern int idx;
extern int initialized;
void RandRefill();
// Drawing from a generator that was never seeded is a programming error: it stops the
// program in every build, not only where assertions are compiled in.
[[noreturn]] void RandUnseeded();
}  // namespace sfmt_detail

// The next 32-bit output. RandSeed must have been called first.
inline std::uint32_t RandNext() {
    using namespace sfmt_detail;
    if (initialized == 0) [[unlikely]]
        RandUnseeded();
    if (idx >= N32) {
        RandRefill();
        idx = 0;
    }
    return w[idx++];
}
