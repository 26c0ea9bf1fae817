/*
 * Keeps each sound under an integer handle with a small ring of voices, so that one sound can play
 * several times at once. Start, Stop and IsPlaying change or read voices under the mutex, while
 * Render, Sum and Skip advance every playing voice by the frames asked for. Render sums them into
 * a 32-bit accumulator and hands that to the limiter; Skip moves positions exactly as a mix of the
 * same length would, writing nothing.
 */
#include "audio/mixer.h"

#include <algorithm>
#include <limits>

namespace platform::audio {

namespace {

// Far above the 3 buffers the game asks for; keeps a wild count from taking all memory.
constexpr int MaxBuffers = 64;

}  // namespace

// A count outside 1 to 64 is clamped: 0 gives one voice, 1000 gives 64. The sound and its voices
// are built before the lock, so only the insert runs under it.
int Mixer::Add(PcmSound sound, int bufferCount) {
    Sound entry;
    entry.pcm = std::make_shared<const PcmSound>(std::move(sound));
    entry.voices.resize(static_cast<std::size_t>(std::clamp(bufferCount, 1, MaxBuffers)));
    const std::lock_guard lock(mutex_);
    // Handles are not reused (until the counter wraps), so a stale one finds nothing.
    const int handle = nextHandle_;
    // Wraps from the largest int back to 1, so a handle is never 0 or negative; a handle still in
    // use after a wrap is replaced by insert_or_assign.
    nextHandle_ = nextHandle_ == std::numeric_limits<int>::max() ? 1 : nextHandle_ + 1;
    sounds_.insert_or_assign(handle, std::move(entry));
    return handle;
}

bool Mixer::Remove(int handle) {
    // Declared before the lock, so it is destroyed after the lock is released.
    std::shared_ptr<const PcmSound> released;  // freed after the lock is let go
    const std::lock_guard lock(mutex_);
    const auto found = sounds_.find(handle);
    if (found == sounds_.end()) {
        return false;
    }
    released = std::move(found->second.pcm);
    sounds_.erase(found);
    return true;
}

Mixer::Sound* Mixer::Find(int handle) {
    const auto found = sounds_.find(handle);
    return found == sounds_.end() ? nullptr : &found->second;
}

bool Mixer::Start(int handle, bool loop, bool fromTop) {
    const std::lock_guard lock(mutex_);
    Sound* sound = Find(handle);
    if (sound == nullptr) {
        return false;
    }
    // The ring goes round in order: with three voices, starts take 0, 1, 2, 0.
    Voice& voice = sound->voices[sound->next];
    sound->next = (sound->next + 1) % sound->voices.size();
    const std::size_t length = sound->pcm->FrameCount();
    if (fromTop || voice.position >= length) {
        voice.position = 0;
    }
    voice.loop = loop;
    // A sound of no frames never plays, because SumLocked's loop would make no progress on it.
    voice.playing = length > 0;
    return true;
}

bool Mixer::Stop(int handle) {
    const std::lock_guard lock(mutex_);
    Sound* sound = Find(handle);
    if (sound == nullptr) {
        return false;
    }
    for (Voice& voice : sound->voices) {
        voice.playing = false;
    }
    return true;
}

int Mixer::IsPlaying(int handle) {
    const std::lock_guard lock(mutex_);
    const Sound* sound = Find(handle);
    if (sound == nullptr) {
        return -1;
    }
    return std::any_of(sound->voices.begin(), sound->voices.end(), [](const Voice& v) { return v.playing; }) ? 1 : 0;
}

int Mixer::Count() {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(sounds_.size());
}

void Mixer::Render(std::int16_t* out, std::size_t frames) {
    const std::lock_guard lock(mutex_);
    accumulator_.resize(frames * OutputChannels);
    SumLocked(accumulator_.data(), frames);
    limiter_.Process(accumulator_.data(), out, frames);
}

void Mixer::Sum(std::int32_t* out, std::size_t frames) {
    const std::lock_guard lock(mutex_);
    SumLocked(out, frames);
}

void Mixer::SumLocked(std::int32_t* out, std::size_t frames) {
    // Sums are kept in 32 bits so that several full-scale voices add without wrapping.
    std::fill_n(out, frames * OutputChannels, 0);
    for (auto& [handle, sound] : sounds_) {
        const PcmSamples& samples = sound.pcm->samples;
        const std::size_t length = sound.pcm->FrameCount();
        for (Voice& voice : sound.voices) {
            std::size_t written = 0;
            while (voice.playing && written < frames) {
                // A run ends at the request or at the sound's end: with 1024 frames asked, length
                // 500 and position 400, a looping voice runs 100, then 500, then 424.
                const std::size_t run = std::min(frames - written, length - voice.position);
                const std::int16_t* from = samples.data() + voice.position * OutputChannels;
                std::int32_t* to = out + written * OutputChannels;
                for (std::size_t i = 0; i < run * OutputChannels; ++i) {
                    to[i] += from[i];
                }
                written += run;
                voice.position += run;
                // A voice that ends without looping also rewinds, so the next Start plays it from
                // the top.
                if (voice.position == length) {
                    voice.position = 0;
                    voice.playing = voice.loop;
                }
            }
        }
    }
}

void Mixer::Skip(std::size_t frames) {
    const std::lock_guard lock(mutex_);
    for (auto& [handle, sound] : sounds_) {
        const std::size_t length = sound.pcm->FrameCount();
        for (Voice& voice : sound.voices) {
            if (!voice.playing) {
                continue;
            }
            if (voice.loop) {
                // Taking frames modulo length first keeps the sum from overflowing: length 500,
                // position 400 and 1024 frames give (400 + 24) % 500 = 424. A playing voice always
                // has frames, so length is not zero.
                voice.position = (voice.position + frames % length) % length;
            } else if (frames >= length - voice.position) {
                voice.position = 0;
                voice.playing = false;
            } else {
                voice.position += frames;
            }
        }
    }
}

}  // namespace platform::audio
