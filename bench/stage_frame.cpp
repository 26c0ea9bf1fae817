// One frame of stage play, headless, in its worst case: the pool full of monsters. The
// frame's update and draw must stay far inside the 20 ms budget.
//
// Monsters that find no way on rest and stay, so a long attempt can fill the pool. They
// arrive nine frames apart and move every fifth frame of their own, so in play about a
// fifth of them move in any one frame; a variant with all of them moving at once bounds
// what the rules could ever ask.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "game/app/scene.h"
#include "game/app/startup.h"
#include "game/base/game_state.h"
#include "game/base/keys.h"
#include "game/screens/stage_draw.h"
#include "game/screens/stage_play.h"
#include "game/world/objects.h"
#include "game/world/play_session.h"
#include "game/world/stage_map.h"
#include "platform/kit.h"
#include "random/sfmt.h"

namespace {

// Stage 1 with 512 monsters spread over the map and above it.
struct FullPoolFrame {
    std::unique_ptr<CObjList> pool = std::make_unique<CObjList>();
    CMapCell map[MapRows][MapColumns];
    CGameObj hero{};

    explicit FullPoolFrame(bool allMoving) {
        lives = 2;
        stage = 1;
        StartStage();
        playStatus = PlayPlaying;
        for (std::int32_t i = 0; objects.Add() != nullptr; ++i) {
            CGameObj* m = objects.GetHead();
            m->kind = i % 2 == 0 ? kindMonsterRight : kindMonsterLeft;
            m->tileX = i % MapColumns;
            m->tileY = (i / MapColumns) % (MapRows + 1) - 1;
            // The next update is a move tick for all, or for those whose age says so.
            m->animCount = allMoving ? 4 : 5000 - 9 * i;
        }
        // Keep the character clear of them so the frame does not end in a death.
        player.tileX = startX;
        player.tileY = startY;
        for (CGameObj* o = objects.GetHead(); o != nullptr; o = o->next) {
            if (o->tileX == startX && o->tileY >= startY - 1) {
                o->tileY = -1;
            }
        }
        std::memcpy(pool.get(), &objects, sizeof objects);
        std::memcpy(map, stageMap, sizeof map);
        hero = player;
    }

    void Restore() const {
        std::memcpy(&objects, pool.get(), sizeof objects);
        std::memcpy(stageMap, map, sizeof map);
        player = hero;
        playStatus = PlayPlaying;
        spawnTick = 0;
        RandSeed(StageSeed(stage));
    }
};

bool StartHeadlessGame(benchmark::State& state) {
    std::filesystem::current_path(MURUKUNO_GAME_DIR);
    ::setenv("MURUKUNO_HEADLESS", "1", 1);
    SetScreenMode(320, 240, 16, 60);
    if (InitializeSystem() != 0 || InitGame() == 0) {
        state.SkipWithError("the game could not start");
        return false;
    }
    SetDrawTarget(BackScreen);
    SetDefaultFontFace("ＭＳ 明朝", -1);
    SetDefaultFontSize(10);
    gameState = StateStagePlay;
    return true;
}

enum class Part { updateAndDraw, updateOnly, drawOnly };

void RunFrames(benchmark::State& state, Part part, bool allMoving = false) {
    const auto previous = std::filesystem::current_path();
    if (!StartHeadlessGame(state)) {
        return;
    }
    const FullPoolFrame start(allMoving);
    for (auto _ : state) {
        state.PauseTiming();
        start.Restore();
        state.ResumeTiming();
        if (part != Part::drawOnly) {
            UpdateStage();
        }
        if (part != Part::updateOnly) {
            ClearDrawTarget();
            DrawStage();
        }
    }
    if (playStatus != PlayPlaying) {
        state.SkipWithError("the frame did not stay in play");
    }
    ShutDownSystem();
    std::filesystem::current_path(previous);
}

// Ordinary play for comparison: stage 1 frame after frame with no key held, the monsters
// arriving and leaving as they do; a death is answered with X at once.
void BM_StageFramePlaying(benchmark::State& state) {
    const auto previous = std::filesystem::current_path();
    if (!StartHeadlessGame(state)) {
        return;
    }
    lives = 2;
    stage = 1;
    StartStage();
    playStatus = PlayPlaying;
    RandSeed(StageSeed(stage));
    std::int64_t liveObjects = 0;
    for (auto _ : state) {
        const bool dead = playStatus == PlayDead;
        keys[KeyX].pressed = dead ? 1 : 0;
        lives = 2;
        UpdateStage();
        ClearDrawTarget();
        DrawStage();
        for (CGameObj* o = objects.GetHead(); o != nullptr; o = o->next) {
            liveObjects += o->alive;
        }
    }
    state.counters["objects"] =
        benchmark::Counter(static_cast<double>(liveObjects), benchmark::Counter::kAvgIterations);
    ShutDownSystem();
    std::filesystem::current_path(previous);
}

void BM_StageFrameFullPool(benchmark::State& state) { RunFrames(state, Part::updateAndDraw); }
void BM_StageFrameFullPoolAllMoving(benchmark::State& state) { RunFrames(state, Part::updateAndDraw, true); }
void BM_StageUpdateFullPool(benchmark::State& state) { RunFrames(state, Part::updateOnly); }
void BM_StageDrawFullPool(benchmark::State& state) { RunFrames(state, Part::drawOnly); }

BENCHMARK(BM_StageFramePlaying)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageFrameFullPool)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageFrameFullPoolAllMoving)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageUpdateFullPool)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageDrawFullPool)->Unit(benchmark::kMicrosecond);

}  // namespace
