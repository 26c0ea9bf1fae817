#include "game/base/frame_meter.h"

#include "platform/kit.h"

std::int64_t frameCount = 0;
std::int32_t frameMsSamples[60] = {};
std::int32_t lastMeterTime = 0;
std::int32_t frameMsAverage = 0;
double fps = 0.0;

void StartFpsMeter() { lastMeterTime = GetMilliseconds(0); }

void UpdateFpsMeter() {
    // frameCount is 64-bit and never negative, so the slot always lies in the table.
    const auto slot = static_cast<int>(frameCount % 60);
    frameMsSamples[slot] = static_cast<std::int32_t>(MillisecondsBetween(lastMeterTime, GetMilliseconds(0)));
    lastMeterTime = GetMilliseconds(0);
    if (slot != 59) return;
    std::int64_t sum = 0;  // 60 samples of up to 2^31 ms each
    for (const std::int32_t sample : frameMsSamples) sum += sample;
    const auto average = static_cast<std::int32_t>(sum / 60);
    if (average != 0) {
        frameMsAverage = average;
        fps = 1000.0 / average;
    }
}

double GetFps() { return fps; }

std::int32_t GetFrameMsAverage() { return frameMsAverage; }
