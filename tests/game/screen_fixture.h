// A headless kit with the game's 320x240 screen and font, and whole-screen snapshots for
// comparing what two ways of drawing put on the back screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/inspect.h"
#include "platform/kit.h"

class HeadlessScreen : public ::testing::Test {
protected:
    static constexpr int Width = 320;
    static constexpr int Height = 240;

    void SetUp() override {
        SetScreenMode(Width, Height, 16, 60);
        ASSERT_EQ(InitializeSystem(), 0);
        SetDrawTarget(BackScreen);
        SetDefaultFontFace("ＭＳ 明朝", -1);
        SetDefaultFontSize(10);
        SetDefaultFontWeight(0);
        ClearDrawTarget();
    }
    void TearDown() override { ShutDownSystem(); }

    using Snapshot = std::vector<int>;

    static Snapshot TakeSnapshot() {
        Snapshot pixels;
        pixels.reserve(Width * Height);
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x) pixels.push_back(platform::inspect::ReadPixel(BackScreen, x, y));
        }
        return pixels;
    }

    // The screen drawn by draw on a cleared target.
    template <typename Draw>
    static Snapshot Render(Draw draw) {
        ClearDrawTarget();
        draw();
        Snapshot pixels = TakeSnapshot();
        ClearDrawTarget();
        return pixels;
    }

    static int Pixel(const Snapshot& pixels, int x, int y) { return pixels[y * Width + x]; }

    static int Rgb565(int red, int green, int blue) { return static_cast<int>(MakeColor(red, green, blue)); }

    static int CountLit(const Snapshot& pixels) {
        int lit = 0;
        for (int value : pixels) lit += value != 0 ? 1 : 0;
        return lit;
    }
};
