#include "audio/output.h"

#include <cstdint>

namespace platform::audio {

namespace {

class SilentOutput final : public AudioOutput {
public:
    SilentOutput(Mixer& mixer, std::function<int()> clock)
        : mixer_(mixer), clock_(std::move(clock)), startMs_(static_cast<std::uint32_t>(clock_())) {}

    void Sync() override {
        // Counting frames from one fixed start keeps rounding from adding up; the unsigned
        // difference survives the millisecond counter wrapping around.
        const std::uint32_t elapsedMs = static_cast<std::uint32_t>(clock_()) - startMs_;
        const std::uint64_t due = std::uint64_t{elapsedMs} * OutputRate / 1000;
        if (due > framesDone_) {
            mixer_.Skip(static_cast<std::size_t>(due - framesDone_));
        }
        framesDone_ = due;
    }

private:
    Mixer& mixer_;
    std::function<int()> clock_;
    std::uint32_t startMs_;
    std::uint64_t framesDone_ = 0;
};

}  // namespace

std::unique_ptr<AudioOutput> OpenSilentOutput(Mixer& mixer, std::function<int()> clockMilliseconds) {
    return std::make_unique<SilentOutput>(mixer, std::move(clockMilliseconds));
}

}  // namespace platform::audio
