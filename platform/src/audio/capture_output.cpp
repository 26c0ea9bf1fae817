// The headless sound capture: what the mixer would send to the device, written to a WAV
// file one main-loop pass at a time, so that a run's sound is as repeatable as its pictures.
#include "audio/output.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <limits>
#include <vector>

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
    CaptureOutput(Mixer& mixer, std::ofstream file, std::filesystem::path path)
        : mixer_(mixer),
          file_(std::move(file)),
          path_(std::move(path)),
          partialFile_(RegularFileBehind(path_)),
          pass_(PassFrames * OutputChannels) {}

    ~CaptureOutput() override { Close(); }
    CaptureOutput(const CaptureOutput&) = delete;
    CaptureOutput& operator=(const CaptureOutput&) = delete;

    void Sync() override {}  // sound moves on with the passes, not with the clock

    void EndPass() override {
        mixer_.Render(pass_.data(), PassFrames);
        // A WAV file holds at most 4 GiB of samples (over six hours); past that, time
        // still moves on but nothing more is written.
        constexpr std::uint32_t passBytes = PassFrames * FrameBytes;
        if (!file_ || dataBytes_ > std::numeric_limits<std::uint32_t>::max() - HeaderBytes - passBytes) {
            return;
        }
        file_.write(reinterpret_cast<const char*>(pass_.data()), passBytes);
        if (!file_) {
            Complain();
            return;
        }
        dataBytes_ += passBytes;
    }

    bool Failed() const override { return complained_; }

    bool Close() override {
        if (file_.is_open()) {
            // The sizes are known only now; until here the header says "no samples".
            const std::array<char, HeaderBytes> header = WavHeader(dataBytes_);
            file_.seekp(0);
            file_.write(header.data(), header.size());
            file_.close();
            if (!file_) {
                Complain();
            }
            if (complained_ && !partialFile_.empty()) {
                // A cut-off capture would pass for a short one: none is left behind.
                std::error_code ignored;
                std::filesystem::remove(partialFile_, ignored);
            }
        }
        return !complained_;
    }

private:
    // The file that a failed capture leaves to remove: the regular file that the path
    // names, through any links; none for a device or a pipe, which are not ours to remove.
    static std::filesystem::path RegularFileBehind(const std::filesystem::path& path) {
        std::error_code failed;
        std::filesystem::path file = std::filesystem::canonical(path, failed);
        if (failed || !std::filesystem::is_regular_file(file, failed)) {
            return {};
        }
        return file;
    }

    void Complain() {
        if (!complained_) {
            complained_ = true;
            std::fprintf(stderr, "murukuno: could not write the sound capture '%s'\n", path_.string().c_str());
        }
    }

    Mixer& mixer_;
    std::ofstream file_;
    std::filesystem::path path_;
    std::filesystem::path partialFile_;
    std::vector<std::int16_t> pass_;
    std::uint32_t dataBytes_ = 0;
    bool complained_ = false;
};

}  // namespace

std::unique_ptr<AudioOutput> OpenCaptureOutput(Mixer& mixer, const std::filesystem::path& file, std::string& error) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const std::array<char, HeaderBytes> header = WavHeader(0);
    if (!out.write(header.data(), header.size())) {
        error = "MURUKUNO_AUDIO_CAPTURE: cannot write '" + file.string() + "'";
        return nullptr;
    }
    return std::make_unique<CaptureOutput>(mixer, std::move(out), file);
}

}  // namespace platform::audio
