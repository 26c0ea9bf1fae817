// Which sound each event of stage play starts, with the game's own effects loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "game/base/game_state.h"
#include "game/base/sound.h"
#include "game/world/play_session.h"
#include "screen_fixture.h"
#include "stage_fixture.h"

namespace {

// Runs from the game folder so the effect and music files load, then lays a small field on stage 1
// around the player at x 10, y 7; the map is indexed [y][x], so a wall sits to the right, a block
// to the left, the block whose last field is 1 below, and the goal above.
class StageSounds : public HeadlessScreen {
protected:
    void SetUp() override {
        HeadlessScreen::SetUp();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(MURUKUNO_GAME_DIR);
        LoadSoundEffects();
        ASSERT_EQ(LoadMusic(), 1);
        // Effects 1 to 5 are the ones the tests listen for, so each must have a handle.
        for (int effect = 1; effect <= 5; ++effect) {
            ASSERT_NE(soundEffects[effect], -1) << effect;
        }
        stage_test::BeginGame(1);
        // An open field under a wall row, with the features each case needs near the start.
        for (auto& row : stageMap) {
            for (CMapCell& cell : row) {
                cell = {0, cellFloor, 0};
            }
        }
        for (CMapCell& cell : stageMap[0]) {
            cell.kind = cellWall;
        }
        stageMap[7][11] = {9, cellWall, 0};
        stageMap[7][9] = {0, cellBlock, 0};
        stageMap[8][10] = {3, cellBlock, 1};
        stageMap[6][10] = {8, cellGoal, 0};
        player.tileX = 10;
        player.tileY = 7;
    }

    void TearDown() override {
        std::filesystem::current_path(previous);
        HeadlessScreen::TearDown();
    }

    static void SilenceEffects() {
        for (int handle : soundEffects) {
            if (handle != -1) {
                StopSound(handle);
            }
        }
    }

    // Runs one frame with a fresh press of `record` and returns the effects then playing.
    static std::string EffectsOfPress(int record) {
        // Stopping every effect first means only sounds started by this frame are counted;
        // releasing all keys before holding the record makes it a new press rather than a held
        // key.
        SilenceEffects();
        stage_test::HoldKeys({});
        stage_test::HoldKeys({record});
        UpdateStage();
        // Indices of the playing effects are appended in ascending order with no separator, so the
        // tests read "13" as effects 1 and 3 together.
        std::string playing;
        for (int effect = 0; effect < SoundEffectCount; ++effect) {
            if (IsSoundPlaying(soundEffects[effect]) == 1) {
                playing += std::to_string(effect);
            }
        }
        return playing;
    }

    std::filesystem::path previous;
};

// The presses run in order on one map: the block and the prize block break in place, the second
// down press moves onto the prize tile, and the two up presses step back and then onto the goal.
TEST_F(StageSounds, EachEventHasItsEffect) {
    EXPECT_EQ(EffectsOfPress(KeyRight), "") << "a wall: no sound";
    EXPECT_EQ(EffectsOfPress(KeyLeft), "4") << "a block breaks";
    EXPECT_EQ(EffectsOfPress(KeyDown), "4") << "the prize block breaks";
    EXPECT_EQ(EffectsOfPress(KeyDown), "13") << "a step onto the prize";
    EXPECT_EQ(EffectsOfPress(KeyUp), "1");
    EXPECT_EQ(EffectsOfPress(KeyUp), "15") << "a step onto the goal";
}

TEST_F(StageSounds, DeathWithoutLivesStopsTheMusic) {
    PlayMusic(MusicStage);
    // A monster placed on the player's own tile makes the next frame a death; the stage music
    // should survive a death with a life left and stop when none is left.
    for (std::int32_t livesLeft : {1, 0}) {
        lives = livesLeft;
        playStatus = PlayPlaying;
        CGameObj* monster = objects.Add();
        monster->kind = kindMonsterRight;
        monster->tileX = player.tileX;
        monster->tileY = player.tileY;
        EXPECT_EQ(EffectsOfPress(KeyRight), "2");
        EXPECT_EQ(playStatus, PlayDead);
        EXPECT_EQ(IsSoundPlaying(musicHandles[MusicStage]), livesLeft > 0 ? 1 : 0) << livesLeft;
    }
}

TEST_F(StageSounds, LeavingTheLastStageStartsTheEndingMusic) {
    PlayMusic(MusicStage);
    stage = 5;
    stageMap[7][9] = {8, cellGoal, 0};
    SilenceEffects();
    stage_test::HoldKeys({});
    stage_test::HoldKeys({KeyLeft});
    UpdateStage();
    ASSERT_EQ(playStatus, PlayCleared);
    EXPECT_EQ(IsSoundPlaying(musicHandles[MusicStage]), 1) << "the stage music plays on while cleared";
    stage_test::HoldKeys({KeyX});
    UpdateStage();
    EXPECT_EQ(gameState, StateEnding);
    EXPECT_EQ(IsSoundPlaying(musicHandles[MusicEnding]), 1);
    EXPECT_EQ(IsSoundPlaying(musicHandles[MusicStage]), 0);
    // The fixture's stage-play state is put back since gameState is shared with later tests.
    gameState = StateStagePlay;
}

}  // namespace
