#include "game/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/keys.h"
#include "game/message_log.h"
#include "game/scene.h"
#include "game/score_file.h"
#include "game/sound.h"
#include "game/trophies.h"
#include "minigame/mini_game.h"
#include "platform/kit.h"
#include "platform/win_path.h"
#include "random/sfmt.h"

#ifndef MURUKUNO_ARCHIVE_KEY
#define MURUKUNO_ARCHIVE_KEY "Qzeb"
#endif

std::int32_t screenMode = 0;
std::int32_t quitRequested = 0;
int offscreenGraph = -1;
std::int32_t frameCount = 0;
std::int32_t frameMsSamples[60] = {};
std::int32_t lastMeterTime = 0;
std::int32_t frameMsAverage = 0;
double fps = 0.0;
int sheetGraph = -1;
int titleGraph = -1;
int cellGraphs[kCellTableCount][kCellsPerTable];

// count, x, y, columns, width, height, table
const CImageCut imageCuts[kCellTableCount + 1] = {
    {8, 0, 0, 12, 16, 16, 0},       // the player character
    {40, 0, 392, 40, 16, 16, 1},    // map cells other than floor, stages 1 to 4
    {40, 0, 408, 40, 16, 16, 2},    // floor cells, stages 1 to 4
    {24, 0, 32, 24, 16, 16, 3},     // monsters
    {1, 320, 160, 1, 320, 240, 4},  // the game-over picture
    {12, 0, 48, 12, 16, 16, 5},     // prizes
    {12, 0, 192, 12, 16, 16, 6},    // trophies
    {40, 0, 424, 40, 16, 16, 7},    // map cells other than floor, stage 5
    {40, 0, 440, 40, 16, 16, 8},    // floor cells, stage 5
    {0, 0, 0, 0, 16, 16, -1},       // closing record, never reached
};

namespace {

const char kSheetPath[] = "imagedat\\bmp.bmp";

// A start that cannot load its own data is a failure, not a normal exit: say which file.
void ReportMissingDataFile(const char* path) { std::fprintf(stderr, "murukuno: cannot load %s\n", path); }

void CutSheet() {
    for (int r = 0; r < kCellTableCount; ++r) {
        const CImageCut& cut = imageCuts[r];
        if (cut.count == 0) break;
        const std::int32_t cols = cut.columns < 1 ? 256 : cut.columns;
        for (std::int32_t i = 0; i < cut.count; ++i) {
            cellGraphs[cut.table][i] = DeriveGraphic((i % cols) * cut.width + cut.x, (i / cols) * cut.height + cut.y,
                                                     cut.width, cut.height, sheetGraph);
        }
    }
}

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
    for (auto& table : cellGraphs) {
        for (int& cell : table) cell = -1;
    }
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
    stateFrames = 0;
    gameState = StateTitle;
    for (std::int32_t& flag : trophies) flag = 0;
    LoadScore();
    // From here on the score in memory is the player's: an abrupt end still keeps it.
    SetAbruptEndHandler(SaveScore);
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
    if (miniGame != nullptr) {
        delete miniGame;
        miniGame = nullptr;
    }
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
