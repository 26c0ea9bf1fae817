// The sounds in memory and their playback buffers, and the mixing of whatever plays
// into output frames. The audio callback and the game thread both come through here;
// one mutex, held only for table changes and one mix, keeps them apart.
#pragma once

#include "audio/format.h"
#include "audio/limiter.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::audio {

class Mixer {
public:
    // Each StartSound takes the sound's next buffer in turn, i.e. the one started longest ago.
    int Add(PcmSound sound, int bufferCount);  // the new handle, never negative
    bool Remove(int handle);
    bool Start(int handle, bool loop, bool fromTop);
    bool Stop(int handle);
    int IsPlaying(int handle);  // 1, 0, or -1 for a handle that names no sound
    int Count();

    // Mixes the next frames into out (OutputChannels samples a frame) through the limiter,
    // which delays them by Limiter::AttackFrames.
    void Render(std::int16_t* out, std::size_t frames);
    // The same frames as plain sums, neither limited nor delayed.
    void Sum(std::int32_t* out, std::size_t frames);
    // Lets the next frames pass without producing them (the silent sink).
    void Skip(std::size_t frames);

private:
    struct Voice {
        std::size_t position = 0;  // in frames
        bool playing = false;
        bool loop = false;
    };
    struct Sound {
        std::shared_ptr<const PcmSound> pcm;  // shared, so that Remove frees it outside the lock
        std::vector<Voice> voices;
        std::size_t next = 0;
    };

    Sound* Find(int handle);
    void SumLocked(std::int32_t* out, std::size_t frames);

    std::mutex mutex_;
    std::map<int, Sound> sounds_;
    int nextHandle_ = 1;
    std::vector<std::int32_t> accumulator_;
    Limiter limiter_;
};

}  // namespace platform::audio
