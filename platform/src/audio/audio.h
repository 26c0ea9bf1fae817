// Sound: files decoded whole at load into one output format, their playback buffers, the
// mixer with its limiter, and where the mix goes (the audio device, a silent sink that
// keeps time, or a headless capture file).
#pragma once

#include <filesystem>
#include <string>

namespace platform {

namespace audio {
class Mixer;
class SoundMemoryPool;
}  // namespace audio

// Opens the audio device, or the silent sink when headless or when no device opens.
void InitSound(bool headless);
// Headless: sends the mix to a WAV file instead, one pass at a time. false, with the
// reason in error, when the file cannot be written.
bool CaptureSound(const std::filesystem::path& file, std::string& error);
// The main loop went once round.
void EndSoundPass();
// The mix could not be delivered: a capture file that cannot be written (said once on
// stderr). The run then ends as failed, like a picture capture that cannot be written.
bool SoundOutputFailed();
// false when the output failed, to the end (the capture's last write included).
bool ShutdownSound();

// What the batch loader (sound_batch.cpp) adds its sounds to: the pool that bounds them
// all, and the mixer brought up to the present (null before InitSound).
audio::SoundMemoryPool& SoundMemory();
audio::Mixer* CurrentMixer();

}  // namespace platform
