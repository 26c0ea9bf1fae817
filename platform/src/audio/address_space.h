// How much address space the process may still map under its limit (setrlimit RLIMIT_AS,
// `prlimit --as`). Under such a limit every mapping counts, whether or not it is ever
// touched: a thread's stack, a malloc arena, a decoded sound.
#pragma once

#include <cstdint>
#include <optional>

namespace platform::audio {

// Nothing when the process has no limit.
std::optional<std::uint64_t> AddressSpaceLeft() noexcept;

// What a decode leaves free for the libraries it calls: they expect their small allocations
// to succeed, and some would crash rather than fail without them.
inline constexpr std::uint64_t DecodeReserveBytes = std::uint64_t{16} << 20;

}  // namespace platform::audio
