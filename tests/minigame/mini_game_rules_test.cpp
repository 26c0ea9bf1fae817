// The mini-game's rules frame by frame: phases, the thrower's states, the gauge, scoring
// and the best score.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/base/keys.h"
#include "game/base/message_log.h"
#include "game/base/score_file.h"
#include "game/base/sound.h"
#include "mini_game_fixture.h"
#include "minigame/mini_game.h"
#include "platform/kit.h"
#include "random/sfmt.h"

namespace minigame_test {
namespace {

std::vector<std::string> MessageTexts() {
    std::vector<std::string> texts;
    for (const CMessage& message : messages) {
        if (message.used) {
            texts.emplace_back(message.text);
        }
    }
    return texts;
}

class MiniGameRulesTest : public MiniGameTest {
protected:
    void SetUp() override {
        // The game is built only after the base fixture's setup has run, so every test starts from
        // a fresh game in the intro.
        MiniGameTest::SetUp();
        game = std::make_unique<CMG_Vek_game>();
    }
    void TearDown() override {
        // The game is destroyed before the base teardown, so its destructor still runs while what
        // the base fixture prepared is in place.
        game.reset();
        MiniGameTest::TearDown();
    }

    // One frame with these key records held.
    std::int32_t Frame(std::initializer_list<int> held) {
        // The value returned is the game's own update result; on the result screen it turns 1 only
        // on the frame whose press is accepted.
        HoldKeys(held);
        return game->Update();
    }
    void EnterPlay() {
        // All keys go up first so that the next action frame counts as a new press. The empty
        // frame after it lets the key up again, so the caller's first press starts charging.
        HoldKeys({});
        Frame({KeyAction});
        Frame({});
        ASSERT_EQ(game->phase, MiniGamePlay);
    }
    // Throws from where the thrower stands at the power given and waits for the landing.
    void ThrowAt(int pow) {
        // The empty frame lets any held key up; without it the press on the next frame would not
        // be new and charging would not start.
        Frame({});
        Frame({KeyAction});
        ASSERT_EQ(game->player.state, ThrowerCharging);
        // Overriding the gauge between the press and the release skips the random rise, so the
        // release frame throws at exactly this power.
        game->pow = pow;
        Frame({});
        // Flight is capped at 200 frames, so a ring that never lands fails the assertion below
        // instead of hanging the test.
        for (int frame = 0; frame < 200 && game->player.state == ThrowerFlight; ++frame) {
            Frame({});
        }
        ASSERT_EQ(game->player.state, ThrowerLanded);
    }
    // Leaves the landed state with a fresh press.
    void NextTry() {
        // Only a fresh press leaves the landed state; the empty frame lets the key up again for
        // the next throw.
        Frame({KeyAction});
        Frame({});
    }

    std::unique_ptr<CMG_Vek_game> game;
};

TEST_F(MiniGameRulesTest, ConstructionStartsInTheIntroWithThreeTries) {
    EXPECT_EQ(game->phase, MiniGameIntro);
    EXPECT_EQ(game->tries, 3);
    EXPECT_EQ(game->total, 0);
    Frame({});
    Frame({KeyLeft});
    EXPECT_EQ(game->phase, MiniGameIntro) << "only the action key leaves the intro";
}

// The start of play is fixed: thrower at (228, 154), ring 18 right and 16 below it at (246, 170),
// steps limited to 20 either side (208 to 248), gauge at 1.
TEST_F(MiniGameRulesTest, ThePressThatEndsTheIntroDoesNotStartCharging) {
    Frame({KeyAction});
    EXPECT_EQ(game->phase, MiniGamePlay);
    EXPECT_EQ(game->resultTimer, 0);
    EXPECT_EQ(game->player.state, ThrowerAiming);
    EXPECT_EQ(game->player.x, 228.0);
    EXPECT_EQ(game->player.y, 154.0);
    EXPECT_EQ(game->thrown.x, 246.0);
    EXPECT_EQ(game->thrown.y, 170.0);
    EXPECT_EQ(game->target.x, 64.0);
    EXPECT_EQ(game->target.y, 110.0);
    EXPECT_EQ(game->minX, 208);
    EXPECT_EQ(game->maxX, 248);
    EXPECT_EQ(game->pow, 1);

    // The key was already down on the frame that left the intro, so only a release and a new press
    // start charging.
    Frame({KeyAction});  // still held: no new press
    EXPECT_EQ(game->player.state, ThrowerAiming);
    Frame({});
    Frame({KeyAction});
    EXPECT_EQ(game->player.state, ThrowerCharging);
}

TEST_F(MiniGameRulesTest, ThrowerStepsWithinItsRangeOnlyWhileAiming) {
    EnterPlay();
    // Steps are 2 pixels a frame: 10 of the 30 frames take 228 to 208, and the rest are clamped at
    // the left end.
    for (int i = 0; i < 30; ++i) {
        Frame({KeyLeft});
    }
    EXPECT_EQ(game->player.x, 208.0);
    EXPECT_EQ(game->thrown.x, 226.0) << "the ring rests beside the thrower";

    Frame({KeyLeft, KeyRight});
    // From 208, one frame with both keys moves to 210, so Right takes precedence.
    EXPECT_EQ(game->player.x, 210.0) << "with both held, Right wins";
    for (int i = 0; i < 30; ++i) {
        Frame({KeyRight});
    }
    EXPECT_EQ(game->player.x, 248.0);

    // The first frame is the new press that starts charging; on the next frame the key is still
    // held, so the gauge keeps charging and Left is ignored.
    Frame({KeyAction});
    Frame({KeyAction, KeyLeft});
    EXPECT_EQ(game->player.state, ThrowerCharging);
    EXPECT_EQ(game->player.x, 248.0) << "no step while charging";
    Frame({KeyLeft});
    EXPECT_EQ(game->player.state, ThrowerFlight);
    EXPECT_EQ(game->player.x, 248.0) << "no step in flight";
}

TEST_F(MiniGameRulesTest, ThrowerAnimationCyclesEverySixFrames) {
    EnterPlay();  // one frame of play so far
    // The first cell is the one left by the play frame that EnterPlay already ran.
    std::vector<int> cells{game->player.frame};
    for (int i = 0; i < 24; ++i) {
        Frame({});
        cells.push_back(game->player.frame);
    }
    // animCount runs 1..25: cells 0 (to 5), 1 (6 to 11), 0 (12 to 17), 2 (18 to 23), 0 again.
    const std::vector<int> expected{0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 0, 0};
    EXPECT_EQ(cells, expected);
}

TEST_F(MiniGameRulesTest, AReleaseOnTheFrameAfterThePressThrowsAtPowOne) {
    EnterPlay();
    Frame({KeyAction});
    EXPECT_EQ(game->player.state, ThrowerCharging);
    EXPECT_EQ(game->pow, 1);
    Frame({});
    EXPECT_EQ(game->player.state, ThrowerFlight);
    EXPECT_EQ(game->pow, 1);
    // A power of 1 gives the slowest throw: 3 pixels a frame to the left and 3 upward.
    EXPECT_EQ(game->thrown.vx, -3.0);
    EXPECT_EQ(game->thrown.vy, -3.0);
    EXPECT_EQ(game->thrown.x, 246.0) << "the throw frame does not move the ring yet";
}

TEST_F(MiniGameRulesTest, GaugeRisesByRandomStepsHoldsTwoFramesAtTheTopThenFalls) {
    EnterPlay();
    // Seeding just before charging makes the gauge steps reproducible, so the same seed replayed
    // below yields the same draws.
    RandSeed(2024);
    Frame({KeyAction});
    std::vector<int> pows{game->pow};
    while (pows.size() < 40) {
        Frame({KeyAction});
        pows.push_back(game->pow);
    }
    // Each rising frame draws one number: the steps are 4, 5 or 6 as that sequence says.
    RandSeed(2024);
    std::size_t top = 0;
    // pows[0] is the 1 that the press leaves. The loop checks every rising frame against its own
    // draw and stops once a frame shows 100, leaving top at that frame.
    for (std::size_t i = 1; pows[i - 1] != 100; ++i) {
        const int step = static_cast<int>(RandNext() % 3u) + 4;
        EXPECT_EQ(pows[i], std::min(pows[i - 1] + step, 100)) << "frame " << i;
        top = i;
    }
    // From 1, the gauge must rise 99: six-steps need at least 17 frames (16 give only 97), and
    // four-steps need at most 25 (24 give only 96).
    EXPECT_GE(top, 17u);
    EXPECT_LE(top, 25u);
    EXPECT_EQ(pows[top + 1], 100) << "held one more frame at the top";
    EXPECT_EQ(pows[top + 2], 1) << "then back to the bottom";
    // After the drop to 1, one more step of 4 to 6 gives 5 to 7.
    EXPECT_GE(pows[top + 3], 5);
    EXPECT_LE(pows[top + 3], 7);
}

TEST_F(MiniGameRulesTest, AReleaseOnEitherFrameAfterTheTopThrowsAtFull) {
    struct Case {
        int framesHeldAfterTop;
        double expectedVy;
    };
    // A release on the top frame or one frame later throws at 100, and 100 x 0.16 gives -16. Two
    // frames later the gauge has dropped to 1, so the throw is the slowest one at -3.
    for (const Case& c : {Case{0, -16.0}, Case{1, -16.0}, Case{2, -3.0}}) {
        SCOPED_TRACE(c.framesHeldAfterTop);
        game = std::make_unique<CMG_Vek_game>();
        EnterPlay();
        Frame({KeyAction});
        while (game->pow < 100) {
            Frame({KeyAction});
        }
        for (int i = 0; i < c.framesHeldAfterTop; ++i) {
            Frame({KeyAction});
        }
        Frame({});
        EXPECT_EQ(game->player.state, ThrowerFlight);
        EXPECT_EQ(game->thrown.vy, c.expectedVy);
    }
}

TEST_F(MiniGameRulesTest, ThrowSpeedGrowsWithPowerFromNineteenOn) {
    struct Case {
        int pow;
        double vy;
    };
    // For 18, 18 x 0.16 = 2.88 is under the slowest speed, so the throw stays at -3. For 19, 3.04
    // is the first power above it, and 50 gives 50 x 0.16 = 8.
    for (const Case& c : {Case{18, -3.0}, Case{19, -static_cast<double>(19) * 0.16}, Case{50, -8.0}}) {
        SCOPED_TRACE(c.pow);
        game = std::make_unique<CMG_Vek_game>();
        EnterPlay();
        Frame({KeyAction});
        game->pow = c.pow;
        Frame({});
        EXPECT_EQ(game->thrown.vy, c.vy);
    }
}

TEST_F(MiniGameRulesTest, ScoringLogsEachThrowAndAddsItsPower) {
    EnterPlay();
    ThrowAt(100);  // from 228 a full throw flies past the peg
    EXPECT_EQ(game->total, 0);
    NextTry();
    ThrowAt(80);
    EXPECT_EQ(game->total, 80);
    NextTry();
    // Ten Right frames take the thrower from 228 to 248, the right end, from which a full throw
    // lands around the peg.
    for (int i = 0; i < 10; ++i) {
        Frame({KeyRight});
    }
    ThrowAt(100);
    EXPECT_EQ(game->total, 180);
    const std::vector<std::string> expected{"Bad. 0 pts.", "Nice. 80 pts.", "Great! 100 pts!"};
    EXPECT_EQ(MessageTexts(), expected);
}

TEST_F(MiniGameRulesTest, ThrowAndLandingPlayTheirSounds) {
    // Five sounds are loaded by the game; the checks below go by their index. The throw starts
    // index 2, a landing around the peg adds 1 and 4, and a miss adds 1 and 3.
    ASSERT_EQ(game->sounds.size(), 5u);
    auto playing = [&] {
        std::vector<int> which;
        for (std::size_t i = 0; i < game->sounds.size(); ++i) {
            if (IsSoundPlaying(game->sounds[i]) == 1) {
                which.push_back(static_cast<int>(i));
            }
        }
        return which;
    };
    EnterPlay();
    Frame({KeyAction});
    game->pow = 80;
    Frame({});
    EXPECT_EQ(playing(), std::vector<int>{2}) << "the swing";
    for (int frame = 0; frame < 200 && game->player.state == ThrowerFlight; ++frame) {
        Frame({});
    }
    // The throw's sound is still playing when the ring lands, so it appears alongside the landing
    // sounds.
    EXPECT_EQ(playing(), (std::vector<int>{1, 2, 4})) << "the bell and the landing";

    game = std::make_unique<CMG_Vek_game>();
    EnterPlay();
    ThrowAt(1);
    EXPECT_EQ(playing(), (std::vector<int>{1, 2, 3})) << "the miss beep and the landing";
}

TEST_F(MiniGameRulesTest, APressOnTheLandingFrameDoesNotLeaveTheLandedState) {
    EnterPlay();
    Frame({KeyAction});
    Frame({});
    int flightFrames = 0;
    // The loop stops one frame before the ring would reach the ground line at 170. After 15 such
    // frames, the next frame is the landing.
    while (game->thrown.y + game->thrown.vy < 170.0) {
        Frame({});
        ++flightFrames;
    }
    EXPECT_EQ(flightFrames, 15);
    Frame({KeyAction});  // the landing frame
    EXPECT_EQ(game->player.state, ThrowerLanded);
    EXPECT_EQ(game->tries, 3);
    // The key has been down since the landing frame, so this frame is not a new press.
    Frame({KeyAction});
    EXPECT_EQ(game->player.state, ThrowerLanded) << "a held key is not a new press";
    // Left alone lets the action key up, so the press on the next frame is new.
    Frame({KeyLeft});
    EXPECT_EQ(game->player.x, 228.0) << "no step while landed";
    Frame({KeyAction});
    EXPECT_EQ(game->player.state, ThrowerAiming);
    EXPECT_EQ(game->tries, 2);
    EXPECT_EQ(game->phase, MiniGamePlay);
    EXPECT_EQ(game->thrown.y, 170.0);
    // A power-1 throw lands 48 pixels left of its start: 246 - 48 = 198.
    EXPECT_EQ(game->thrown.x, 198.0) << "the ring lies where it landed until the next frame";
    EXPECT_EQ(game->pow, 1) << "the gauge keeps the last throw until the next press";
    Frame({});
    EXPECT_EQ(game->thrown.x, 246.0) << "then it is back beside the thrower";
}

TEST_F(MiniGameRulesTest, TheLastTryLeadsToTheResultAndThe51stFrameAcceptsAPress) {
    // Pressing every other result frame: the first press after frame 50 is the one taken.
    for (const int firstPressedFrame : {1, 2}) {
        SCOPED_TRACE(firstPressedFrame);
        // The best score is shared by all games, so it is reset for each case before the result is
        // accepted.
        bestScore = 0;
        game = std::make_unique<CMG_Vek_game>();
        EnterPlay();
        for (int i = 0; i < 3; ++i) {
            // From 228, a throw at 85 lands around the peg and scores its power; three such throws
            // make the 255 checked below.
            ThrowAt(85);
            EXPECT_EQ(game->phase, MiniGamePlay);
            // On the last try, the press that leaves the landed state goes straight to the result
            // screen, with the result timer at 0.
            Frame({KeyAction});
        }
        EXPECT_EQ(game->phase, MiniGameResult);
        EXPECT_EQ(game->tries, 0);
        EXPECT_EQ(game->resultTimer, 0);
        EXPECT_EQ(game->total, 255);

        const int acceptedFrame = firstPressedFrame == 1 ? 51 : 52;
        for (int frame = 1; frame < acceptedFrame; ++frame) {
            const bool press = (frame - firstPressedFrame) % 2 == 0;
            EXPECT_EQ(press ? Frame({KeyAction}) : Frame({}), 0) << "result frame " << frame;
        }
        EXPECT_EQ(bestScore, 0);
        EXPECT_EQ(Frame({KeyAction}), 1) << "result frame " << acceptedFrame;
        EXPECT_EQ(bestScore, 255);
    }
}

TEST_F(MiniGameRulesTest, AHeldKeyDoesNotLeaveTheResult) {
    EnterPlay();
    // Setting one try after play has begun makes this throw the last one.
    game->SetTries(1);
    ThrowAt(85);
    Frame({KeyAction});
    ASSERT_EQ(game->phase, MiniGameResult);
    for (int frame = 1; frame <= 60; ++frame) {
        // The key pressed to enter the result is never released, so even after the 50 waiting
        // frames no new press is taken.
        EXPECT_EQ(Frame({KeyAction}), 0) << "result frame " << frame;
    }
    Frame({});
    EXPECT_EQ(Frame({KeyAction}), 1);
}

TEST_F(MiniGameRulesTest, BestScoreIsReplacedOnlyByAGreaterTotal) {
    struct Case {
        std::int32_t best;
        // The 78 to 97 window comes from the physics test's sweep of throws from 228.
        int pow;  // thrown from 228 with one try: 0 points unless 78 to 97
        std::int32_t expectedBest;
    };
    // A greater total replaces the best score and an equal or smaller one does not. A miss scores
    // 0, which is greater than -5, so -5 is replaced by 0.
    for (const Case& c : {Case{50, 80, 80}, Case{80, 80, 80}, Case{90, 80, 90}, Case{0, 1, 0}, Case{-5, 1, 0}}) {
        SCOPED_TRACE(::testing::Message() << "best " << c.best << " pow " << c.pow);
        bestScore = c.best;
        game = std::make_unique<CMG_Vek_game>();
        game->SetTries(1);
        EnterPlay();
        ThrowAt(c.pow);
        Frame({KeyAction});
        ASSERT_EQ(game->phase, MiniGameResult);
        std::int32_t finished = 0;
        // Alternating release and press makes every second frame a new press; the loop stops on
        // the first accepted press.
        for (int frame = 0; frame < 60 && !finished; ++frame) {
            Frame({});
            finished = Frame({KeyAction});
        }
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(bestScore, c.expectedBest);
    }
}

TEST_F(MiniGameRulesTest, NoTriesOrFewerStillPlaysOneThrow) {
    for (std::int32_t tries : {0, -4}) {
        SCOPED_TRACE(tries);
        game = std::make_unique<CMG_Vek_game>();
        game->SetTries(tries);
        EXPECT_EQ(game->tries, tries);
        EnterPlay();
        // From 228, a throw at 90 lands around the peg and scores 90.
        ThrowAt(90);
        EXPECT_EQ(game->phase, MiniGamePlay);
        // The count is at zero or below, yet the first landing still leads to the result, and the
        // count ends at 0.
        Frame({KeyAction});
        EXPECT_EQ(game->phase, MiniGameResult);
        EXPECT_EQ(game->tries, 0);
        EXPECT_EQ(game->total, 90);
    }
}

TEST_F(MiniGameRulesTest, MusicPlaysFromThePlayPhaseUntilTheResultIsLeft) {
    for (int& track : musicHandles) {
        // Every music slot gets a real loaded sound, so whether a track is playing can be checked
        // for each one.
        track = LoadSoundFile("dat\\beep14.wav", 3, -1);
        ASSERT_NE(track, -1);
    }
    StartSound(musicHandles[MusicStage], PlayLoop, 1);
    Frame({});
    EXPECT_EQ(IsSoundPlaying(musicHandles[MusicMiniGame]), 0) << "the intro is silent";
    EXPECT_EQ(IsSoundPlaying(musicHandles[MusicStage]), 1);
    game->SetTries(1);
    EnterPlay();
    EXPECT_EQ(IsSoundPlaying(musicHandles[MusicMiniGame]), 1);
    EXPECT_EQ(IsSoundPlaying(musicHandles[MusicStage]), 0);
    ThrowAt(1);
    Frame({KeyAction});
    ASSERT_EQ(game->phase, MiniGameResult);
    // The 50 waiting frames pass without a press, so the press on frame 51 is the one accepted,
    // and only then does the music stop.
    for (int frame = 1; frame <= 50; ++frame) {
        Frame({});
    }
    EXPECT_EQ(IsSoundPlaying(musicHandles[MusicMiniGame]), 1) << "still playing on the result screen";
    EXPECT_EQ(Frame({KeyAction}), 1);
    EXPECT_EQ(IsSoundPlaying(musicHandles[MusicMiniGame]), 0);
}

TEST_F(MiniGameRulesTest, LeavingInAnyPhaseLeavesTheBestScoreAlone) {
    for (const std::int32_t phase : {MiniGameIntro, MiniGamePlay, MiniGameResult}) {
        SCOPED_TRACE(phase);
        bestScore = 7;
        game = std::make_unique<CMG_Vek_game>();
        game->SetTries(1);
        if (phase != MiniGameIntro) {
            EnterPlay();
            ThrowAt(90);
            EXPECT_EQ(game->total, 90);
        }
        if (phase == MiniGameResult) {
            Frame({KeyAction});
            // Long enough to be left, but the press that would take the total never comes.
            for (int frame = 0; frame < 60; ++frame) Frame({});
        }
        ASSERT_EQ(game->phase, phase);
        // Destroying the game is how it is left here; whatever the phase, the best score must
        // still be 7.
        game.reset();
        EXPECT_EQ(bestScore, 7);
    }
}

}  // namespace
}  // namespace minigame_test
