#include "game/app/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/app/scene.h"
#include "game/base/game_state.h"
#include "game/base/keys.h"
#include "game/base/message_log.h"
#include "game/base/pictures.h"
#include "game/base/score_file.h"
#include "game/base/sound.h"
#include "game/base/trophies.h"
#include "game/screens/mini_game_screen.h"
#include "platform/kit.h"
#include "platform/win_path.h"
#include "random/sfmt.h"

#ifndef MURUKUNO_ARCHIVE_KEY
#define MURUKUNO_ARCHIVE_KEY "Qzeb"
#endif

std::int32_t screenMode = 0;
int offscreenGraph = -1;
std::int32_t frameCount = 0;
std::int32_t frameMsSamples[60] = {};
std::int32_t lastMeterTime = 0;
std::int32_t frameMsAverage = 0;
double fps = 0.0;

namespace {

const char kSheetPath[] = "imagedat\\bmp.bmp";

// A start that cannot load its own data is a failure, not a normal exit: say which file.
void ReportMissingDataFile(const char* path) { std::fprintf(stderr, "murukuno: cannot load %s\n", path); }

// Until the first meter update there is no previous frame; WinMain starts the meter at
// the first pass so that the first sample measures the first frame.
void StartFpsMeter() { lastMeterTime = GetMilliseconds(0); }

}  // namespace

void ReadScreenConfig() {
    screenMode = 0;
    std::FILE* file = OpenGameFile("cnf\\0screen.txt", "rt");
    if (file == nullptr) return;
    char line[1024];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (line[0] != 'S' || line[1] != ':') continue;
        if (line[2] >= '0' && line[2] <= '3') screenMode = line[2] - '0';
    }
    std::fclose(file);
}

std::int32_t InitGame() {
    SetTransparentColor(71, 108, 108);
    ClearCellGraphs();
    SetArchiveKey(MURUKUNO_ARCHIVE_KEY);
    sheetGraph = LoadGraphic(kSheetPath, 0);
    if (sheetGraph == -1) {
        ReportMissingDataFile(kSheetPath);
        return 0;
    }
    CutSheet();
    LoadSoundEffects();
    if (LoadMusic() == 0) {
        for (int track = 0; track < MusicTrackCount; ++track) {
            if (musicHandles[track] == -1) {
                ReportMissingDataFile(musicFiles[track]);
                break;
            }
        }
        return 0;
    }
    titleGraph = LoadGraphic("dat\\ztitle.png", 0);
    ChangeState(StateTitle);
    for (std::int32_t& flag : trophies) flag = 0;
    LoadScore();
    ClearMessages();
    return 1;
}

void UpdateFrame() { UpdateScene(); }

void DrawFrame() { DrawScene(); }

void UpdateFpsMeter() {
    frameMsSamples[frameCount % 60] = GetMilliseconds(0) - lastMeterTime;
    lastMeterTime = GetMilliseconds(0);
    if (frameCount % 60 != 59) return;
    std::int32_t sum = 0;
    for (const std::int32_t sample : frameMsSamples) sum += sample;
    const std::int32_t average = sum / 60;
    if (average != 0) {
        frameMsAverage = average;
        fps = 1000.0 / average;
    }
}

double GetFps() { return fps; }

std::int32_t GetFrameMsAverage() { return frameMsAverage; }

void RunMainLoop() {
    std::int32_t previousFrameTime = 0;
    StartFpsMeter();
    for (;;) {
        if (ProcessMessage() != 0) break;
        if (IsKeyDown(1) != 0) break;  // Escape
        if (screenMode == 1) SetDrawTarget(offscreenGraph);
        ClearDrawTarget();
        UpdateKeys();
        UpdateFrame();
        DrawFrame();
        if (screenMode == 1) {
            SetDrawTarget(BackScreen);
            DrawGraphicStretched(0, 0, 640, 480, offscreenGraph, 0);
        }
        if (quitRequested != 0) break;
        // Unsigned arithmetic gives the wrap-around of the 32-bit millisecond clock.
        const auto elapsed = static_cast<std::uint32_t>(GetMilliseconds(0)) - static_cast<std::uint32_t>(previousFrameTime);
        const auto wait = static_cast<std::int32_t>(20U - elapsed);
        if (wait > 0) Sleep(wait);
        previousFrameTime = GetMilliseconds(0);
        ++frameCount;
        UpdateFpsMeter();
        PresentScreen();
    }
}

void ShutdownGame() {
    DeleteMiniGame();
    SaveScore();
}

void ShutdownAndExit(int exitCode) {
    ShutDownSystem();
    std::exit(exitCode);
}

void ApplyScreenSettings() {
    switch (screenMode) {
        case 0:
            ChangeWindowMode(1);
            SetWindowScale(2.0);
            SetScreenMode(320, 240, 16, 60);
            break;
        case 1:
            ChangeWindowMode(1);
            SetScreenMode(640, 480, 16, 60);
            break;
        case 2:
            ChangeWindowMode(1);
            SetScreenMode(320, 240, 16, 60);
            break;
        default:
            SetScreenMode(320, 240, 16, 60);
            break;
    }
}

int WinMain() {
    ReadScreenConfig();
    ApplyScreenSettings();
    SetWindowTitle("ムルクノ");
    SetLogFileOutput(0);
    if (InitializeSystem() == -1) return -1;
    if (screenMode == 1) {
        SetCreateDrawableGraphics(1);
        offscreenGraph = CreateGraphic(320, 240, 0);
        SetCreateDrawableGraphics(0);
        // Without the off-screen picture the frame is drawn straight onto the 640x480
        // back screen at 1x rather than stretched from a picture that does not exist.
        if (offscreenGraph == -1) screenMode = 2;
    }
    RandSeed(static_cast<std::uint32_t>(GetCalendarTime()));
    SetDrawTarget(BackScreen);
    SetDefaultFontFace("ＭＳ 明朝", -1);
    SetDefaultFontSize(10);
    SetDefaultFontWeight(0);
    if (InitGame() == 0) ShutdownAndExit(1);
    RunMainLoop();
    ShutdownGame();
    ShutdownAndExit(0);
}
