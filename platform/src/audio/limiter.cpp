#include "audio/limiter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "audio/format.h"

namespace platform::audio {

namespace {

// How long the gain takes to come most of the way (1 - 1/e) back up after a peak.
constexpr double ReleaseSeconds = 0.08;
// Closer to 1 than this, the envelope is back at 1: the release alone would only creep.
constexpr double Unity = 1.0 - 1e-6;

std::int16_t Saturate(double sample) {
    return static_cast<std::int16_t>(std::clamp(std::lround(sample), -32768L, 32767L));
}

}  // namespace

Limiter::Limiter()
    : releasePerFrame_(1.0 - std::exp(-1.0 / (ReleaseSeconds * OutputRate))),
      delay_(AttackFrames + 1),
      wanted_(AttackFrames + 1, 1.0),
      held_(AttackFrames, 1.0) {}

// Frame n leaves AttackFrames frames after it came in. Its gain is the mean of the
// envelope over the frames that came in since, and each of those envelope values is at
// most the gain that frame n asked for (it is the least wanted gain over a window that
// holds frame n). So the mean never lets frame n past the ceiling, and the gain still
// glides down over the whole attack rather than jumping.
void Limiter::Process(const std::int32_t* in, std::int16_t* out, std::size_t frames) {
    const std::size_t ring = AttackFrames + 1;
    for (std::size_t i = 0; i < frames; ++i) {
        const Stereo frame{in[2 * i], in[2 * i + 1]};
        const double loudest =
            std::max(std::abs(static_cast<double>(frame.left)), std::abs(static_cast<double>(frame.right)));
        delay_[at_] = frame;
        asking_ -= wanted_[at_] < 1.0 ? 1 : 0;
        wanted_[at_] = loudest > Ceiling ? Ceiling / loudest : 1.0;
        asking_ += wanted_[at_] < 1.0 ? 1 : 0;
        at_ = (at_ + 1) % ring;  // now also the frame that leaves

        // Most of the time nothing in the window is too loud, and the search can be spared.
        const double target = asking_ == 0 ? 1.0 : *std::min_element(wanted_.begin(), wanted_.end());
        envelope_ = target < envelope_ ? target : envelope_ + (target - envelope_) * releasePerFrame_;
        if (envelope_ > Unity) {
            envelope_ = 1.0;
        }
        reduced_ -= held_[heldAt_] < 1.0 ? 1 : 0;
        reduced_ += envelope_ < 1.0 ? 1 : 0;
        held_[heldAt_] = envelope_;
        heldAt_ = (heldAt_ + 1) % AttackFrames;

        const Stereo& leaving = delay_[at_];
        // With no reduction anywhere in the window the samples pass bit for bit (and lie
        // within the ceiling); otherwise the clamp only guards against rounding.
        const double gain =
            reduced_ == 0 ? 1.0 : std::accumulate(held_.begin(), held_.end(), 0.0) / static_cast<double>(AttackFrames);
        out[2 * i] = Saturate(leaving.left * gain);
        out[2 * i + 1] = Saturate(leaving.right * gain);
    }
}

}  // namespace platform::audio
