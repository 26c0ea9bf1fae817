// Runs the kit headless for one test, with the MURUKUNO_* variables that a test sets
// and none inherited from outside.
#pragma once

#include <optional>
#include <string>

#include "platform/env_scope.h"
#include "platform/kit.h"

class HeadlessEnvironment {
public:
    explicit HeadlessEnvironment(std::optional<std::string> input = std::nullopt,
                                 std::optional<std::string> captureDir = std::nullopt,
                                 std::optional<std::string> captureFrames = std::nullopt,
                                 std::optional<std::string> exitFrame = std::nullopt,
                                 std::optional<std::string> time = std::nullopt)
        : input_("MURUKUNO_INPUT", std::move(input)),
          captureDir_("MURUKUNO_CAPTURE_DIR", std::move(captureDir)),
          captureFrames_("MURUKUNO_CAPTURE_FRAMES", std::move(captureFrames)),
          exitFrame_("MURUKUNO_EXIT_FRAME", std::move(exitFrame)),
          time_("MURUKUNO_TIME", std::move(time)) {}

private:
    EnvScope headless_{"MURUKUNO_HEADLESS", "1"};
    EnvScope input_;
    EnvScope captureDir_;
    EnvScope captureFrames_;
    EnvScope exitFrame_;
    EnvScope time_;
};

// InitializeSystem for a scope; started() tells whether it came up.
class KitRun {
public:
    KitRun() : result_(InitializeSystem()) {}
    ~KitRun() {
        if (result_ == 0) {
            ShutDownSystem();
        }
    }
    KitRun(const KitRun&) = delete;
    KitRun& operator=(const KitRun&) = delete;
    bool started() const { return result_ == 0; }

private:
    int result_;
};
