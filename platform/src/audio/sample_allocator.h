// The memory of a sound's samples: mapped for each sound on its own, so that a sound that
// goes gives its memory back to the system at once (a freed heap block would stay with the
// process), and so that a sound built in a mapping of its own becomes the finished sound's
// samples as it stands, never copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace platform::audio {

// Whole pages, and nothing when that fails (or would pass the address space left for the
// libraries of a decode).
std::int16_t* MapSamples(std::size_t count);
// Grows or shrinks a mapping of MapSamples, moving it where it has no room (its samples go
// with it, by the page tables, not copied); null, leaving it as it was, when that fails.
std::int16_t* RemapSamples(std::int16_t* samples, std::size_t count, std::size_t newCount);
void UnmapSamples(std::int16_t* samples, std::size_t count) noexcept;

class SampleAllocator {
public:
    using value_type = std::int16_t;
    template <typename T>
    struct rebind {
        static_assert(std::is_same_v<T, std::int16_t>, "samples only");
        using other = SampleAllocator;
    };

    SampleAllocator() = default;
    // The container's first allocation, of exactly `count` samples, takes over `samples`
    // (a mapping of MapSamples holding them) and leaves them as they are.
    static SampleAllocator Adopting(std::int16_t* samples, std::size_t count) {
        SampleAllocator allocator;
        allocator.adopted_ = samples;
        allocator.adoptedCount_ = count;
        return allocator;
    }

    std::int16_t* allocate(std::size_t count) {
        if (adopted_ != nullptr && count == adoptedCount_) {
            keep_ = count;
            return std::exchange(adopted_, nullptr);
        }
        std::int16_t* samples = MapSamples(count);
        if (samples == nullptr) {
            throw std::bad_alloc();
        }
        return samples;
    }
    void deallocate(std::int16_t* samples, std::size_t count) noexcept { UnmapSamples(samples, count); }

    // Samples made without a value are zero, as a new mapping is, except those adopted,
    // which keep what the builder wrote.
    template <typename T>
    void construct(T* sample) noexcept {
        if (keep_ > 0) {
            --keep_;
            ::new (static_cast<void*>(sample)) T;
        } else {
            ::new (static_cast<void*>(sample)) T();
        }
    }
    template <typename T, typename... Arguments>
    void construct(T* sample, Arguments&&... arguments) {
        ::new (static_cast<void*>(sample)) T(std::forward<Arguments>(arguments)...);
    }

    // A container moved into another takes its allocator along; a copy adopts nothing.
    using propagate_on_container_move_assignment = std::true_type;
    SampleAllocator select_on_container_copy_construction() const { return {}; }
    friend bool operator==(const SampleAllocator& /*a*/, const SampleAllocator& /*b*/) { return true; }

private:
    std::int16_t* adopted_ = nullptr;
    std::size_t adoptedCount_ = 0;
    std::size_t keep_ = 0;
};

}  // namespace platform::audio
