#include "game/app/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/app/scene.h"
#include "game/base/frame_meter.h"
#include "game/base/game_state.h"
#include "game/base/keys.h"
#include "game/base/message_log.h"
#include "game/base/pictures.h"
#include "game/base/score_file.h"
#include "game/base/sound.h"
#include "game/base/trophies.h"
#include "game/screens/mini_game_screen.h"
#include "platform/kit.h"
#include "platform/load_failure.h"
#include "platform/win_path.h"
#include "random/sfmt.h"

#ifndef MURUKUNO_ARCHIVE_KEY
#define MURUKUNO_ARCHIVE_KEY "Qzeb"
#endif

std::int32_t screenMode = 0;
int offscreenGraph = -1;

namespace {

const char SheetPath[] = "imagedat\\bmp.bmp";

const char MachineTooSmall[] = "the machine's memory limit is too small";

// A start that cannot load its own data is a failure, not a normal exit: say which file,
// by the host path that was tried, and when the memory was what failed, that.
void ReportMissingDataFile(const char* path) {
    const std::string host = platform::DescribeHostPath(path);
    if (platform::LastLoadLackedMemory()) {
        std::fprintf(stderr, "murukuno: cannot load %s: %s\n", host.c_str(), MachineTooSmall);
    } else {
        std::fprintf(stderr, "murukuno: cannot load %s\n", host.c_str());
    }
}

// A sound the start cannot go without, and why it did not load.
void ReportSoundNotLoaded(const char* path, SoundLoadResult why) {
    std::fprintf(stderr, "murukuno: cannot load %s: %s\n", platform::DescribeHostPath(path).c_str(),
                 DescribeSoundLoadResult(why));
}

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
    sheetGraph = LoadGraphic(SheetPath, 0);
    if (sheetGraph == -1) {
        ReportMissingDataFile(SheetPath);
        return 0;
    }
    CutSheet();
    const char* failedSound = nullptr;
    SoundLoadResult whyNot = SoundLoadResult::Loaded;
    if (LoadSoundEffects(&failedSound, &whyNot) == 0 || LoadMusic(&failedSound, &whyNot) == 0) {
        ReportSoundNotLoaded(failedSound, whyNot);
        return 0;
    }
    titleGraph = LoadGraphic("dat\\ztitle.png", 0);
    ChangeState(StateTitle);
    for (std::int32_t& flag : trophies) flag = 0;
    LoadScore();
    // From here on the score in memory is the player's: an abrupt end still keeps it.
    SetAbruptEndHandler(SaveScoreAtAbruptEnd);
    ClearMessages();
    return 1;
}

void UpdateFrame() { UpdateScene(); }

void DrawFrame() { DrawScene(); }

void RunMainLoop() {
    // The first frame has no previous frame to keep 20 ms from: it is never delayed,
    // whatever the clock reads (a start value of 0 would make it wait for half the clock's
    // range when the reading lies past 2^31).
    bool firstFrame = true;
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
        if (!firstFrame) {
            const std::uint32_t elapsed = MillisecondsBetween(previousFrameTime, GetMilliseconds(0));
            if (elapsed < 20) Sleep(static_cast<int>(20 - elapsed));
        }
        firstFrame = false;
        previousFrameTime = GetMilliseconds(0);
        ++frameCount;
        UpdateFpsMeter();
        PresentScreen();
    }
}

bool ShutdownGame() {
    DeleteMiniGame();
    return SaveScore();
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
    // A score that could not be saved is a failure of the run, after the whole shut-down.
    const bool saved = ShutdownGame();
    ShutdownAndExit(saved ? 0 : 1);
}
