#include "audio/sample_allocator.h"

#include "audio/address_space.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace platform::audio {

namespace {

// Far past any address space: refused before the sums below could wrap.
constexpr std::size_t MaxCount = std::size_t{1} << 46;

std::size_t MappedBytes(std::size_t count) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (std::max<std::size_t>(count, 1) * sizeof(std::int16_t) + page - 1) / page * page;
}

// Under an address-space limit a sound takes no more than leaves the decoders' libraries
// their reserve: they would fail worse than a sound that does not fit.
bool Affordable(std::size_t moreBytes) {
    const auto left = AddressSpaceLeft();
    return !left || *left >= moreBytes + DecodeReserveBytes;
}

}  // namespace

std::int16_t* MapSamples(std::size_t count) {
    if (count > MaxCount) {
        return nullptr;
    }
    const std::size_t bytes = MappedBytes(count);
    if (!Affordable(bytes)) {
        return nullptr;
    }
    void* samples = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return samples == MAP_FAILED ? nullptr : static_cast<std::int16_t*>(samples);
}

std::int16_t* RemapSamples(std::int16_t* samples, std::size_t count, std::size_t newCount) {
    if (newCount > MaxCount) {
        return nullptr;
    }
    const std::size_t bytes = MappedBytes(count);
    const std::size_t newBytes = MappedBytes(newCount);
    if (newBytes > bytes && !Affordable(newBytes - bytes)) {
        return nullptr;
    }
    void* moved = ::mremap(samples, bytes, newBytes, MREMAP_MAYMOVE);
    return moved == MAP_FAILED ? nullptr : static_cast<std::int16_t*>(moved);
}

void UnmapSamples(std::int16_t* samples, std::size_t count) noexcept {
    if (samples != nullptr) {
        ::munmap(samples, MappedBytes(count));
    }
}

}  // namespace platform::audio
