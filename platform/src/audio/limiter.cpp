#include "audio/limiter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/format.h"

namespace platform::audio {

namespace {

// How long the gain takes to come most of the way (1 - 1/e) back up after a peak.
constexpr double ReleaseSeconds = 0.08;
// Closer to 1 than this, the envelope is back at 1: the release alone would only creep.
constexpr double Unity = 1.0 - 1e-6;
// The envelope's fixed point: 2^40 steps to 1, so that a sum of AttackFrames of them fits
// 64 bits many times over. Rounding down keeps each value at most the envelope it stands for.
constexpr double HeldOne = 1099511627776.0;

std::int16_t Saturate(double sample) {
    return static_cast<std::int16_t>(std::clamp(std::lround(sample), -32768L, 32767L));
}

std::uint64_t ToHeld(double envelope) { return static_cast<std::uint64_t>(envelope * HeldOne); }

}  // namespace

Limiter::Limiter() : releasePerFrame_(1.0 - std::exp(-1.0 / (ReleaseSeconds * OutputRate))) {
    held_.fill(ToHeld(1.0));
    heldSum_ = ToHeld(1.0) * AttackFrames;
}

double Limiter::LeastWantedGain() const { return wantedCount_ == 0 ? 1.0 : wanted_[wantedFront_].gain; }

// Takes the gain the newest frame asks for into the queue of the last Window frames.
void Limiter::TakeWantedGain(double gain) {
    // The front leaves first, once its frame is out of the window, so that the new frame
    // always finds a free slot even after a run of rising gains has kept every frame.
    // Frames come one at a time, so at most one leaves.
    if (wantedCount_ > 0 && wanted_[wantedFront_].frame + Window <= frameNumber_) {
        wantedFront_ = (wantedFront_ + 1) % Window;
        --wantedCount_;
    }
    // Gains at the back that are no less than the new one can never be the least again.
    while (wantedCount_ > 0 && wanted_[(wantedFront_ + wantedCount_ - 1) % Window].gain >= gain) {
        --wantedCount_;
    }
    wanted_[(wantedFront_ + wantedCount_) % Window] = Wanted{frameNumber_, gain};
    ++wantedCount_;
}

// Frame n leaves AttackFrames frames after it came in. Its gain is the mean of the
// envelope over the frames that came in since, and each of those envelope values is at
// most the gain that frame n asked for (it is the least wanted gain over a window that
// holds frame n). So the mean never lets frame n past the ceiling, and the gain still
// glides down over the whole attack rather than jumping.
void Limiter::Process(const std::int32_t* in, std::int16_t* out, std::size_t frames) {
    for (std::size_t i = 0; i < frames; ++i) {
        const Stereo frame{in[2 * i], in[2 * i + 1]};
        const double loudest =
            std::max(std::abs(static_cast<double>(frame.left)), std::abs(static_cast<double>(frame.right)));
        delay_[at_] = frame;
        at_ = (at_ + 1) % Window;  // now also the frame that leaves

        TakeWantedGain(loudest > Ceiling ? Ceiling / loudest : 1.0);
        const double target = LeastWantedGain();
        ++frameNumber_;
        envelope_ = target < envelope_ ? target : envelope_ + (target - envelope_) * releasePerFrame_;
        if (envelope_ > Unity) {
            envelope_ = 1.0;
        }
        const std::uint64_t held = ToHeld(envelope_);
        reduced_ -= held_[heldAt_] < ToHeld(1.0) ? 1 : 0;
        reduced_ += held < ToHeld(1.0) ? 1 : 0;
        heldSum_ = heldSum_ - held_[heldAt_] + held;
        held_[heldAt_] = held;
        heldAt_ = (heldAt_ + 1) % AttackFrames;

        const Stereo& leaving = delay_[at_];
        // With no reduction anywhere in the window the samples pass bit for bit (and lie
        // within the ceiling); otherwise the clamp only guards against rounding.
        const double gain = reduced_ == 0 ? 1.0 : static_cast<double>(heldSum_) / (HeldOne * AttackFrames);
        out[2 * i] = Saturate(leaving.left * gain);
        out[2 * i + 1] = Saturate(leaving.right * gain);
    }
}

}  // namespace platform::audio
