// No window: input comes from a script, chosen frames go to PNG files, and the run ends
// at a chosen frame, so a whole game can be played and checked without a screen.
#include <cstdio>
#include <iostream>
#include <string>

#include "backend/backend.h"
#include "files/capture_file.h"
#include "video/video.h"

namespace platform {
namespace {

class HeadlessBackend final : public Backend {
public:
    explicit HeadlessBackend(HeadlessConfig config) : config_(std::move(config)) {}

    bool Start(const WindowSettings& /*settings*/, std::string& /*error*/) override { return true; }

    void SetTitle(const std::string& /*utf8Title*/) override {}

    bool PumpEvents(InputState& input) override {
        currentPass_ = nextPass_++;
        while (nextStep_ < config_.script.size() && config_.script[nextStep_].pass <= currentPass_) {
            const InputStep& step = config_.script[nextStep_++];
            input = InputState{};
            for (const int key : step.keys) {
                input.keys[static_cast<std::size_t>(key)] = true;
            }
            input.padBits = step.padBits;
        }
        return !failed_ && !(config_.exitFrame && currentPass_ >= *config_.exitFrame);
    }

    void Present(const FrameView& frame) override {
        if (currentPass_ < 0 || config_.captureFrames.count(currentPass_) == 0) {
            return;
        }
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(currentPass_));
        const std::filesystem::path file = config_.captureDirectory / name;
        const char* why = nullptr;
        const PngCapture written = WritePngRgb565(file.string(), frame, why);
        if (written != PngCapture::Written) {
            std::string line = "murukuno: could not write " + file.string();
            if (why != nullptr) line = line + ": " + why;
            if (written == PngCapture::LeftIncomplete) line += CaptureLeftIncomplete;
            std::cerr << line << '\n';
            failed_ = true;
        }
    }

    bool RunFailed() const override { return failed_; }

private:
    HeadlessConfig config_;
    std::size_t nextStep_ = 0;
    std::int64_t nextPass_ = 0;
    std::int64_t currentPass_ = -1;  // the pass of the last ProcessMessage; -1 before the first
    bool failed_ = false;
};

}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend(HeadlessConfig config) {
    return std::make_unique<HeadlessBackend>(std::move(config));
}

}  // namespace platform
