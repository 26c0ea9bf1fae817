// The frames-per-second meter: the time of each of the last 60 frames and their average,
// read by the fps line.
#pragma once

#include <cstdint>

extern std::int64_t frameCount;  // frames presented since the main loop began
extern std::int32_t frameMsSamples[60];
extern std::int32_t lastMeterTime;
extern std::int32_t frameMsAverage;
extern double fps;

// Clock readings wrap at 2^32 ms: a difference taken modulo 2^32 stays right across the
// wrap (the meter's samples, below 2^31 ms, read back as themselves).
inline std::uint32_t MillisecondsBetween(std::int32_t earlier, std::int32_t later) {
    return static_cast<std::uint32_t>(later) - static_cast<std::uint32_t>(earlier);
}

// Until the first meter update there is no previous frame; the main loop starts the meter
// at the first pass so that the first sample measures the first frame.
void StartFpsMeter();
// After each frame: records its time and, every 60th frame, the new average.
void UpdateFpsMeter();
double GetFps();
std::int32_t GetFrameMsAverage();
