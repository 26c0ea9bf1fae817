// The memory that the decoded sounds of a run may hold all together, and each sound's
// share of it. A file whose sound would pass the bound is refused as too large for memory,
// not as a damaged file.
#pragma once

#include <atomic>
#include <cstddef>

namespace platform::audio {

// Far above the few tens of megabytes of the game's own sounds, below what a start may
// cost a machine: two sounds of the longest length fit, three do not.
inline constexpr std::size_t MaxSoundMemoryBytes = std::size_t{256} << 20;

class SoundMemoryPool {
public:
    explicit SoundMemoryPool(std::size_t limitBytes) : limit_(limitBytes) {}
    SoundMemoryPool(const SoundMemoryPool&) = delete;
    SoundMemoryPool& operator=(const SoundMemoryPool&) = delete;

    // false, taking nothing, when it would pass the bound. Safe from any thread.
    bool Take(std::size_t bytes);
    void Give(std::size_t bytes) { used_.fetch_sub(bytes); }
    std::size_t InUse() const { return used_.load(); }

private:
    const std::size_t limit_;
    std::atomic<std::size_t> used_{0};
};

// What one sound holds of a pool, given back when the share goes. Without a pool it
// grows freely: only the decoders' own bounds apply.
class SoundMemoryShare {
public:
    SoundMemoryShare() = default;
    explicit SoundMemoryShare(SoundMemoryPool* pool) : pool_(pool) {}
    // A copy would hold samples of its own that no pool counts: a share only moves.
    SoundMemoryShare(const SoundMemoryShare&) = delete;
    SoundMemoryShare& operator=(const SoundMemoryShare&) = delete;
    SoundMemoryShare(SoundMemoryShare&& other) noexcept;
    SoundMemoryShare& operator=(SoundMemoryShare&& other) noexcept;
    ~SoundMemoryShare() { Release(); }

    // Makes the share at least `bytes`. false when the pool cannot give the difference;
    // the share then remembers that memory, not the file, stopped the sound.
    bool GrowTo(std::size_t bytes);
    // Makes the share exactly `bytes`, as GrowTo when that is more.
    bool SetTo(std::size_t bytes);
    // Once `abandon` is set, the share grows no more (without counting as refused): the
    // sounds decoded beside one that memory refused stop too.
    void StopWhen(const std::atomic<bool>* abandon) { abandon_ = abandon; }
    // Memory failed the sound: the pool was out, or the system had none to give.
    void MarkRefused() { refused_ = true; }
    bool Refused() const { return refused_; }
    // The system had none to give: the machine, not the sounds, sets the limit.
    void MarkMachineShort() {
        refused_ = true;
        machineShort_ = true;
    }
    bool MachineShort() const { return machineShort_; }
    std::size_t Bytes() const { return bytes_; }

private:
    void Release();

    SoundMemoryPool* pool_ = nullptr;
    const std::atomic<bool>* abandon_ = nullptr;
    std::size_t bytes_ = 0;
    bool refused_ = false;
    bool machineShort_ = false;
};

}  // namespace platform::audio
