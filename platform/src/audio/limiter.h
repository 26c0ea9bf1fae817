// Keeps a mix that adds up past full scale from clipping: the gain comes down smoothly
// over a few milliseconds before a loud peak and recovers slowly after it, as game audio
// engines do, instead of the sum being cut off flat. Quiet passages pass unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::audio {

class Limiter {
public:
    // Look-ahead and attack: the output comes this many frames late (3 ms at 44,100 Hz).
    static constexpr std::size_t AttackFrames = 132;
    // No output sample goes beyond this; full scale is 32767.
    static constexpr double Ceiling = 31000.0;

    Limiter();

    // Takes `frames` stereo frames of summed samples and writes as many limited ones.
    void Process(const std::int32_t* in, std::int16_t* out, std::size_t frames);

private:
    struct Stereo {
        std::int32_t left = 0;
        std::int32_t right = 0;
    };

    double releasePerFrame_;
    std::vector<Stereo> delay_;   // the last AttackFrames + 1 input frames
    std::vector<double> wanted_;  // the gain each of them asks for
    std::vector<double> held_;    // the last AttackFrames values of the gain envelope
    std::size_t at_ = 0;          // where the next frame goes in delay_ and wanted_
    std::size_t heldAt_ = 0;      // where the next envelope value goes in held_
    std::size_t asking_ = 0;      // how many of wanted_ are below 1
    std::size_t reduced_ = 0;     // how many of held_ are below 1
    double envelope_ = 1.0;
};

}  // namespace platform::audio
