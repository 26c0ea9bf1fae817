#include "audio/limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace {

using platform::audio::Limiter;

struct Frame {
    std::int32_t left = 0;
    std::int32_t right = 0;
};

// The gain a frame asks for on its own: its louder channel brought down to the ceiling.
double WantedGain(const Frame& frame) {
    const double loudest =
        std::max(std::abs(static_cast<double>(frame.left)), std::abs(static_cast<double>(frame.right)));
    return loudest > Limiter::Ceiling ? Limiter::Ceiling / loudest : 1.0;
}

// Feeds the frames to a new limiter one at a time. After each, its least wanted gain must
// be the minimum over the frame and the AttackFrames before it, found by looking at all of
// them, and no output sample may pass the ceiling. Gives how many frames broke either rule
// and describes the first of them.
int FramesAgainstBruteForce(const std::vector<Frame>& input, std::string& first) {
    Limiter limiter;
    std::deque<double> window;
    int broken = 0;
    for (std::size_t n = 0; n < input.size(); ++n) {
        window.push_back(WantedGain(input[n]));
        if (window.size() > Limiter::AttackFrames + 1) {
            window.pop_front();
        }
        const double expected = *std::min_element(window.begin(), window.end());
        const std::int32_t in[2] = {input[n].left, input[n].right};
        std::int16_t out[2];
        limiter.Process(in, out, 1);
        const bool loud = std::abs(out[0]) > Limiter::Ceiling || std::abs(out[1]) > Limiter::Ceiling;
        if (limiter.LeastWantedGain() != expected || loud) {
            if (broken++ == 0) {
                first = "frame " + std::to_string(n) + ": least wanted gain " +
                        std::to_string(limiter.LeastWantedGain()) + " (window minimum " + std::to_string(expected) +
                        "), output " + std::to_string(out[0]) + ", " + std::to_string(out[1]);
            }
        }
    }
    return broken;
}

int SamplesPastTheCeiling(const std::vector<std::int16_t>& out) {
    return static_cast<int>(
        std::count_if(out.begin(), out.end(), [](std::int16_t s) { return std::abs(s) > Limiter::Ceiling; }));
}

std::vector<std::int16_t> Limit(const std::vector<Frame>& input) {
    Limiter limiter;
    std::vector<std::int32_t> in;
    for (const Frame& frame : input) {
        in.insert(in.end(), {frame.left, frame.right});
    }
    std::vector<std::int16_t> out(in.size());
    limiter.Process(in.data(), out.data(), input.size());
    return out;
}

// A sum above the ceiling that falls for a little over the look-ahead (as a loud bass
// under an effect does), then silence, short or long, then a loud burst: the gains that
// rise all through the fall must not cost the running minimum its track of later peaks.
TEST(SoundLimiter, FallingSumAboveTheCeilingLeavesLaterPeaksLimited) {
    for (const std::size_t silence : {std::size_t{150}, std::size_t{10 * 44100}}) {
        std::vector<Frame> input;
        for (int i = 0; i < 134; ++i) {
            input.push_back({90000 - 440 * i, 90000 - 440 * i});
        }
        input.resize(input.size() + silence);
        for (int i = 0; i < 48; ++i) {
            const std::int32_t hit = i % 2 == 0 ? 88000 : -88000;
            input.push_back({hit, hit});
        }
        input.resize(input.size() + Limiter::AttackFrames);  // lets the burst out

        const std::vector<std::int16_t> out = Limit(input);
        EXPECT_EQ(SamplesPastTheCeiling(out), 0) << "after " << silence << " frames of silence";
        const auto loudest = std::max_element(out.begin(), out.end(),
                                              [](std::int16_t a, std::int16_t b) { return std::abs(a) < std::abs(b); });
        EXPECT_GE(std::abs(*loudest), Limiter::Ceiling - 300) << "limited to the ceiling, not far below";
    }
}

// The gain is one for both channels, decided by the louder of them, whichever side it is:
// the quiet side comes down with the loud one and the stereo picture stays.
TEST(SoundLimiter, LouderChannelDecidesTheGainOfBoth) {
    const Frame cases[] = {{10000, 62000}, {62000, 10000}, {-62000, 10000}, {10000, -62000}};
    for (const Frame& c : cases) {
        const std::vector<Frame> input(2000, c);
        const std::vector<std::int16_t> out = Limit(input);
        const std::size_t settled = 2 * (input.size() - 1);  // the last frame out
        EXPECT_EQ(out[settled], c.left / 2) << c.left << ", " << c.right;
        EXPECT_EQ(out[settled + 1], c.right / 2) << c.left << ", " << c.right;
        EXPECT_EQ(SamplesPastTheCeiling(out), 0) << c.left << ", " << c.right;
    }
}

// Long random sums of what a game's mix holds: falling ramps above the ceiling, low loud
// tones, noise, sudden hits and quiet passages, the two channels alike or not.
class RandomSum {
public:
    explicit RandomSum(unsigned seed) : random_(seed) {}

    std::vector<Frame> Make(std::size_t frames) {
        std::vector<Frame> sum;
        while (sum.size() < frames) {
            const std::vector<std::int32_t> left = Segment();
            const int pairing = Pick(0, 3);
            const std::vector<std::int32_t> other = Segment();
            const double scale = Pick(0, 150) / 100.0;
            for (std::size_t i = 0; i < left.size(); ++i) {
                std::int32_t right = left[i];  // pairing 0: both alike
                if (pairing == 1) {
                    right = -left[i];
                } else if (pairing == 2) {
                    right = static_cast<std::int32_t>(left[i] * scale);
                } else if (pairing == 3) {
                    right = i < other.size() ? other[i] : 0;
                }
                sum.push_back({left[i], right});
            }
        }
        sum.resize(frames);
        return sum;
    }

private:
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    std::vector<std::int32_t> Segment() {
        std::vector<std::int32_t> samples;
        switch (Pick(0, 4)) {
        case 0: {  // falls steadily from above the ceiling, for longer than the look-ahead
            const int length = Pick(100, 400);
            const int step = Pick(1, 600);
            const int start = 31001 + step * length + Pick(0, 20000);
            for (int i = 0; i < length; ++i) {
                samples.push_back(start - step * i);
            }
            break;
        }
        case 1: {  // a low tone far above the ceiling
            const double frequency = Pick(20, 50);
            const int length = Pick(2000, 20000);
            const double phase = Pick(0, 628) / 100.0;
            for (int i = 0; i < length; ++i) {
                samples.push_back(
                    static_cast<std::int32_t>(65000.0 * std::sin(phase + 2.0 * M_PI * frequency * i / 44100.0)));
            }
            break;
        }
        case 2: {  // noise, at any level
            const int level = Pick(1000, 120000);
            const int length = Pick(50, 5000);
            for (int i = 0; i < length; ++i) {
                samples.push_back(Pick(-level, level));
            }
            break;
        }
        case 3: {  // a hit: a few loud frames
            const int length = Pick(1, 10);
            for (int i = 0; i < length; ++i) {
                samples.push_back(Pick(0, 1) == 0 ? Pick(31001, 131068) : -Pick(31001, 131068));
            }
            break;
        }
        default:  // quiet, within the ceiling
            samples.assign(static_cast<std::size_t>(Pick(1, 3000)), Pick(-31000, 31000));
            break;
        }
        return samples;
    }

    std::mt19937 random_;
};

TEST(SoundLimiter, RunningMinimumMatchesBruteForceOnLongRandomSums) {
    for (const unsigned seed : {1u, 2u, 3u}) {
        const std::vector<Frame> input = RandomSum(seed).Make(300'000);
        std::string first;
        EXPECT_EQ(FramesAgainstBruteForce(input, first), 0) << "seed " << seed << ", first at " << first;
    }
}

}  // namespace
