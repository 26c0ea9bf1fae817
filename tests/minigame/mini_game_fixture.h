// A headless kit and a throwaway game folder for the mini-game's tests: the folder holds a
// picture sheet painted in one flat colour per region and five short sounds, so that every
// cell and every sound can be told apart.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>

namespace minigame_test {

struct Rgb {
    int r;
    int g;
    int b;
};

// The flat colours of the test sheet, one per cut region.
inline constexpr Rgb RingBack{200, 40, 40};
inline constexpr Rgb RingFront{40, 200, 40};
inline constexpr Rgb Peg{40, 40, 200};
inline constexpr Rgb ThrowerCells[4] = {{248, 248, 0}, {0, 248, 248}, {248, 0, 248}, {128, 128, 0}};
inline constexpr Rgb TryIcon{248, 128, 0};
inline constexpr Rgb PlayBackground{96, 64, 32};
inline constexpr Rgb IntroBackground{32, 96, 64};
inline constexpr Rgb TransparentKey{71, 108, 108};

// The RGB565 value that ReadPixel reports for a colour.
int Rgb565(Rgb colour);

// Writes a 24-bit bottom-up BMP; colourAt(x, y) gives each pixel.
void WriteBmp(const std::filesystem::path& path, int width, int height, const std::function<Rgb(int, int)>& colourAt);
// Writes a mono 16-bit PCM WAV of the given length.
void WriteWav(const std::filesystem::path& path, int milliseconds);
// The test sheet's colour at (x, y) of the 320x720 picture.
Rgb SheetColour(int x, int y);

// Sets the key records the way a frame's sampling would, with the given records held.
void HoldKeys(std::initializer_list<int> records);

// Starts the headless kit inside a fresh temporary folder, which holds "dat\\bmp_ve.bmp"
// and the mini-game's five sounds unless a test removes them first.
class MiniGameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path folder;

private:
    std::filesystem::path previousDirectory;
};

}  // namespace minigame_test
