/*
 * Counts the decoded sounds' memory against one bound. A pool's Take reserves bytes atomically and
 * Give returns them. Each share records what it holds, asks the pool only for growth and gives it
 * all back on release, so a moved-from share, left with no pool and no bytes, returns nothing.
 */
#include "audio/sound_memory.h"

#include <utility>

namespace platform::audio {

bool SoundMemoryPool::Take(std::size_t bytes) {
    std::size_t used = used_.load();
    do {
        // Compares against what is left rather than adding, so used + bytes cannot wrap; a failed
        // exchange reloads used and the check runs again.
        if (bytes > limit_ - used) {
            return false;
        }
    } while (!used_.compare_exchange_weak(used, used + bytes));
    return true;
}

SoundMemoryShare::SoundMemoryShare(SoundMemoryShare&& other) noexcept
    : pool_(std::exchange(other.pool_, nullptr)),
      abandon_(std::exchange(other.abandon_, nullptr)),
      bytes_(std::exchange(other.bytes_, 0)),
      refused_(other.refused_),
      machineShort_(other.machineShort_) {}

SoundMemoryShare& SoundMemoryShare::operator=(SoundMemoryShare&& other) noexcept {
    if (this != &other) {
        Release();
        pool_ = std::exchange(other.pool_, nullptr);
        abandon_ = std::exchange(other.abandon_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
        refused_ = other.refused_;
        machineShort_ = other.machineShort_;
    }
    return *this;
}

bool SoundMemoryShare::GrowTo(std::size_t bytes) {
    if (bytes <= bytes_) {
        return true;
    }
    if (abandon_ != nullptr && abandon_->load()) {
        return false;
    }
    // Only the difference is taken: a share of 10 bytes growing to 16 takes 6.
    if (pool_ != nullptr && !pool_->Take(bytes - bytes_)) {
        refused_ = true;
        return false;
    }
    bytes_ = bytes;
    return true;
}

bool SoundMemoryShare::SetTo(std::size_t bytes) {
    if (bytes < bytes_) {
        if (pool_ != nullptr) {
            pool_->Give(bytes_ - bytes);
        }
        bytes_ = bytes;
        return true;
    }
    return GrowTo(bytes);
}

void SoundMemoryShare::Release() {
    if (pool_ != nullptr) {
        pool_->Give(bytes_);
    }
    bytes_ = 0;
}

}  // namespace platform::audio
