// Keeps a mix that adds up past full scale from clipping: the gain comes down smoothly
// over a few milliseconds before a loud peak and recovers slowly after it, as game audio
// engines do, instead of the sum being cut off flat. Quiet passages pass unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform::audio {

class Limiter {
public:
    // Look-ahead and attack: the output comes this many frames late (3 ms at 44,100 Hz).
    static constexpr std::size_t AttackFrames = 132;
    // No output sample goes beyond this; full scale is 32767.
    static constexpr double Ceiling = 31000.0;

    Limiter();

    // Takes `frames` stereo frames of summed samples and writes as many limited ones. Each
    // frame costs the same few steps whatever the input: it runs in the audio callback.
    void Process(const std::int32_t* in, std::int16_t* out, std::size_t frames);

    // The least gain asked for by the last frame taken and the AttackFrames frames before
    // it (1 before any frame): the level the gain comes down to.
    double LeastWantedGain() const;

private:
    static constexpr std::size_t Window = AttackFrames + 1;  // a frame and the ones before it leaves

    struct Stereo {
        std::int32_t left = 0;
        std::int32_t right = 0;
    };
    // An entry of the running minimum of the wanted gains: the frame's number and its gain.
    struct Wanted {
        std::uint64_t frame = 0;
        double gain = 1.0;
    };

    void TakeWantedGain(double gain);

    double releasePerFrame_;
    std::array<Stereo, Window> delay_{};  // the last Window input frames
    std::size_t at_ = 0;                  // where the next frame goes in delay_
    std::uint64_t frameNumber_ = 0;       // frames taken so far

    // The gains asked for over the last Window frames, as a queue whose gains rise from
    // front to back: the front is the least of them. Each frame goes in and out once.
    std::array<Wanted, Window> wanted_{};
    std::size_t wantedFront_ = 0;
    std::size_t wantedCount_ = 0;

    // The last AttackFrames values of the gain envelope, in fixed point (1 is HeldOne), so
    // that their running sum is exact however long the sound goes on.
    std::array<std::uint64_t, AttackFrames> held_{};
    std::size_t heldAt_ = 0;
    std::uint64_t heldSum_ = 0;
    std::size_t reduced_ = 0;  // how many of held_ are below one
    double envelope_ = 1.0;
};

}  // namespace platform::audio
