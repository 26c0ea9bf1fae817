// The headless sound capture: what the mixer would send to the device, written to a WAV
// file one main-loop pass at a time, so that a run's sound is as repeatable as its pictures.
#include "audio/output.h"

#include <array>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

#include "files/capture_file.h"

namespace platform::audio {

namespace {

constexpr std::size_t HeaderBytes = 44;
constexpr std::size_t FrameBytes = OutputChannels * sizeof(std::int16_t);

void PutLe(std::array<char, HeaderBytes>& header, std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        header[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFFu);
    }
}

// A canonical 16-bit PCM header for `dataBytes` of samples at the output rate.
std::array<char, HeaderBytes> WavHeader(std::uint32_t dataBytes) {
    std::array<char, HeaderBytes> header{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    PutLe(header, 4, 36 + dataBytes, 4);
    PutLe(header, 16, 16, 4);  // the size of the format chunk
    PutLe(header, 20, 1, 2);   // integer PCM
    PutLe(header, 22, OutputChannels, 2);
    PutLe(header, 24, OutputRate, 4);
    PutLe(header, 28, OutputRate * FrameBytes, 4);
    PutLe(header, 32, FrameBytes, 2);
    PutLe(header, 34, 16, 2);
    header[36] = 'd';
    header[37] = 'a';
    header[38] = 't';
    header[39] = 'a';
    PutLe(header, 40, dataBytes, 4);
    return header;
}

class CaptureOutput final : public AudioOutput {
public:
    CaptureOutput(Mixer& mixer, CaptureFile file, std::filesystem::path path)
        : mixer_(mixer), file_(std::move(file)), path_(std::move(path)), pass_(PassFrames * OutputChannels) {}

    ~CaptureOutput() override { Close(); }
    CaptureOutput(const CaptureOutput&) = delete;
    CaptureOutput& operator=(const CaptureOutput&) = delete;

    void Sync() override {}  // sound moves on with the passes, not with the clock

    void EndPass() override {
        mixer_.Render(pass_.data(), PassFrames);
        // A WAV file holds at most 4 GiB of samples (over six hours); past that, time
        // still moves on but nothing more is written.
        constexpr std::uint32_t passBytes = PassFrames * FrameBytes;
        if (failed_ || !file_.IsOpen() ||
            dataBytes_ > std::numeric_limits<std::uint32_t>::max() - HeaderBytes - passBytes) {
            return;
        }
        // The header goes out with the first samples, so that a file that takes nothing
        // (a full device) fails the run as every later write would, not its start.
        const std::array<char, HeaderBytes> header = WavHeader(0);
        if ((dataBytes_ == 0 && !file_.Write(header.data(), header.size())) || !file_.Write(pass_.data(), passBytes)) {
            failed_ = true;
            return;
        }
        dataBytes_ += passBytes;
    }

    bool Failed() const override { return failed_; }

    bool Close() override {
        if (!file_.IsOpen()) return !failed_;
        // The sizes are known only now; until here the header says "no samples".
        const std::array<char, HeaderBytes> header = WavHeader(dataBytes_);
        if (!failed_ && !file_.Write(header.data(), header.size(), 0)) failed_ = true;
        if (!failed_ && !file_.Close()) failed_ = true;
        if (failed_) {
            // A cut-off capture would pass for a short one: none of ours is left behind,
            // and one that is not ours to remove is said to be incomplete.
            const bool leftIncomplete = file_.Discard();
            std::fprintf(stderr, "murukuno: could not write the sound capture '%s'%s\n", path_.string().c_str(),
                         leftIncomplete ? CaptureLeftIncomplete : "");
        }
        return !failed_;
    }

private:
    Mixer& mixer_;
    CaptureFile file_;
    std::filesystem::path path_;
    std::vector<std::int16_t> pass_;
    std::uint32_t dataBytes_ = 0;
    bool failed_ = false;
};

}  // namespace

std::unique_ptr<AudioOutput> OpenCaptureOutput(Mixer& mixer, const std::filesystem::path& path, std::string& error) {
    const char* why = nullptr;
    std::optional<CaptureFile> file = CaptureFile::Open(path, why);
    if (!file) {
        error = "MURUKUNO_AUDIO_CAPTURE: cannot write '" + path.string() + "': " + why;
        return nullptr;
    }
    return std::make_unique<CaptureOutput>(mixer, std::move(*file), path);
}

}  // namespace platform::audio
