// One frame of drawing as the stage screen makes it: 300 cells of 16x16 pixels with the
// colour key, then ten lines of text, on the 320x240 back screen.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/kit.h"
#include "video/video.h"

namespace {

constexpr int SheetWidth = 256;
constexpr int SheetHeight = 64;

// A sheet whose cells mix opaque pixels with pixels of the key colour.
int MakeSheet() {
    platform::DecodedImage image;
    image.width = SheetWidth;
    image.height = SheetHeight;
    image.rgba.resize(static_cast<std::size_t>(SheetWidth * SheetHeight) * 4);
    for (int y = 0; y < SheetHeight; ++y) {
        for (int x = 0; x < SheetWidth; ++x) {
            std::uint8_t* pixel = image.rgba.data() + (static_cast<std::size_t>(y * SheetWidth + x)) * 4;
            const bool key = (x * 7 + y * 3) % 3 == 0;
            pixel[0] = key ? 71 : static_cast<std::uint8_t>(x);
            pixel[1] = key ? 108 : static_cast<std::uint8_t>(y * 4);
            pixel[2] = key ? 108 : 200;
            pixel[3] = 255;
        }
    }
    return platform::AddDecodedPicture(image);
}

const char* const Lines[] = {
    "ようこそ、ここへ！",
    "ステージ 3 を始めます",
    "トロフィー「エビ」をゲット！",
    "Life:3",
    "Stage:5",
    "fps:50.0 (a:20ms)",
    "highscore:1234",
    "スタート　展示室　終了",
    "Press C to return.",
    "ゲームクリア！",
};

struct Scene {
    Scene() {
        platform::InitGraphics(320, 240);
        SetTransparentColor(71, 108, 108);
        SetDefaultFontFace("ＭＳ 明朝", -1);
        SetDefaultFontSize(10);
        const int sheet = MakeSheet();
        for (int i = 0; i < 64; ++i) {
            cells.push_back(DeriveGraphic((i % 16) * 16, (i / 16) * 16, 16, 16, sheet));
        }
    }
    ~Scene() { platform::ShutdownGraphics(); }
    std::vector<int> cells;
};

void DrawFrame(const Scene& scene) {
    ClearDrawTarget();
    for (int i = 0; i < 300; ++i) {
        DrawGraphic((i % 20) * 16, (i / 20) * 16, scene.cells[static_cast<std::size_t>(i % 64)], 1);
    }
    for (int line = 0; line < 10; ++line) {
        DrawTextString(2, 2 + line * 12, Lines[line], MakeColor(255, 255, 255), 0);
    }
}

void BM_StageFrame(benchmark::State& state) {
    const Scene scene;
    DrawFrame(scene);  // fills the glyph cache, as the first frame of the game does
    for (auto _ : state) {
        DrawFrame(scene);
        benchmark::DoNotOptimize(platform::BackScreenView().pixels[0]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StageFrame);

// The 640x480 screen mode stretches the whole 320x240 picture every frame.
void BM_StretchTo640x480(benchmark::State& state) {
    platform::InitGraphics(640, 480);
    SetCreateDrawableGraphics(1);
    const int offscreen = CreateGraphic(320, 240, 0);
    SetCreateDrawableGraphics(0);
    for (auto _ : state) {
        DrawGraphicStretched(0, 0, 640, 480, offscreen, 0);
        benchmark::DoNotOptimize(platform::BackScreenView().pixels[0]);
    }
    state.SetItemsProcessed(state.iterations());
    platform::ShutdownGraphics();
}
BENCHMARK(BM_StretchTo640x480);

}  // namespace
