/*
 * Drives the scene state machine with one frame of key records per UpdateScene call and checks its
 * moves between title, gallery, stage play, mini-game, game over and ending. It also checks the
 * fade, the fps line and the message log, which run in every state. The fixture resets every
 * global the machine reads before each test, so a test may set globals directly to enter a state
 * part-way through. Drawing checks render into the headless back screen and compare the pixels
 * with a picture built from the same text and rectangle calls.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <vector>

#include "game/app/scene.h"
#include "game/app/startup.h"
#include "game/base/game_state.h"
#include "game/base/keys.h"
#include "game/base/message_log.h"
#include "game/base/pictures.h"
#include "game/base/score_file.h"
#include "game/base/sound.h"
#include "game/base/text.h"
#include "game/base/trophies.h"
#include "game/screens/ending.h"
#include "game/screens/gallery.h"
#include "game/screens/mini_game_screen.h"
#include "game/screens/stage_draw.h"
#include "game/screens/stage_play.h"
#include "game/screens/title.h"
#include "game/world/play_session.h"
#include "minigame/mini_game.h"
#include "random/sfmt.h"
#include "screen_fixture.h"

namespace {

namespace fs = std::filesystem;

// The state machine in the build's game folder (the mini-game loads its picture from it),
// every global of the machine back at its start value.
class Scene : public HeadlessScreen {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        // Moves into the game folder when there is one, so data loaded by relative path is found;
        // TearDown goes back to the previous folder.
        if (fs::is_directory(MURUKUNO_GAME_DIR)) fs::current_path(MURUKUNO_GAME_DIR);
        HeadlessScreen::SetUp();
        // Each test begins on the title with no frame count, no fade and no title picture (-1).
        gameState = StateTitle;
        stateFrames = 0;
        fadeFrames = 0;
        showFps = 0;
        menuCursor = 0;
        quitRequested = 0;
        titleGraph = -1;
        bestScore = 0;
        ClearMessages();
        Release();
    }
    void TearDown() override {
        // A test that enters the mini-game may leave it allocated; deleting it here keeps it out
        // of the next test.
        delete miniGame;
        miniGame = nullptr;
        quitRequested = 0;
        ClearMessages();
        Release();
        HeadlessScreen::TearDown();
        fs::current_path(previous_);
    }

    static void Release() {
        for (CKeyState& key : keys) key = CKeyState{};
    }

    // One update with exactly these records pressed in this frame.
    static void UpdateWith(std::initializer_list<int> pressed) {
        // Every key is released first, so keys from the previous update don't linger.
        Release();
        for (int record : pressed) {
            // All three flags are set, so the key counts whichever of them a screen tests.
            keys[record].down = 1;
            keys[record].pressed = 1;
            keys[record].wasDown = 1;
        }
        UpdateScene();
    }

    // A drawable picture of one colour, standing in for a loaded one.
    static int SolidPicture(int width, int height, int red, int green, int blue) {
        // Only this one graphic is created as a draw target; the setting is switched off again at
        // once.
        SetCreateDrawableGraphics(1);
        const int handle = CreateGraphic(width, height, 0);
        SetCreateDrawableGraphics(0);
        SetDrawTarget(handle);
        DrawRectangle(0, 0, width, height, MakeColor(red, green, blue), 1);
        // Back to the screen, because the rest of each test draws on BackScreen.
        SetDrawTarget(BackScreen);
        return handle;
    }

    fs::path previous_;
};

TEST_F(Scene, MenuCursorMovesOneStepWithoutWrapping) {
    struct Case {
        int from;
        std::initializer_list<int> pressed;
        int to;
    };
    // Each case starts from a cursor and presses its keys in one update. The cursor stays within 0
    // to 2, no key leaves the title and no mini-game is created.
    const Case cases[] = {
        {0, {KeyDown}, 1},           {1, {KeyDown}, 2},     {2, {KeyDown}, 2}, {2, {KeyUp}, 1}, {0, {KeyUp}, 0},
        {1, {KeyUp, KeyDown}, 0},                            // up wins
        {1, {KeyLeft, KeyRight}, 1}, {2, {KeyS, KeyUp}, 1},  // S only counts on the last entry
    };
    for (const Case& c : cases) {
        menuCursor = c.from;
        UpdateWith(c.pressed);
        EXPECT_EQ(menuCursor, c.to) << "from " << c.from;
        EXPECT_EQ(gameState, StateTitle) << "from " << c.from;
        EXPECT_EQ(miniGame, nullptr);
    }
}

TEST_F(Scene, DownAndSOnTheGalleryEntryStartTheMiniGameWithThreeTries) {
    menuCursor = 1;
    stateFrames = 9;
    // Down is handled before S in the same update: the cursor first reaches the last entry, where
    // S then starts the mini-game, and the frame count drops from 9 to 0.
    UpdateWith({KeyDown, KeyS});
    EXPECT_EQ(menuCursor, 2);
    EXPECT_EQ(gameState, StateMiniGame);
    EXPECT_EQ(stateFrames, 0);
    ASSERT_NE(miniGame, nullptr);
    EXPECT_EQ(miniGame->tries, 3);
}

TEST_F(Scene, LeavingTheMiniGameDeletesItAndReturnsToTheTitleWhereTheCursorWas) {
    // Counts of live graphics and sounds before the mini-game loads anything, so that its teardown
    // can be shown to release all of it.
    const int graphicsBefore = platform::inspect::LiveGraphicCount();
    const int soundsBefore = platform::inspect::LiveSoundCount();
    menuCursor = 2;
    UpdateWith({KeyS});
    ASSERT_NE(miniGame, nullptr);
    // Straight to a result screen that has been up long enough to be left.
    miniGame->phase = MiniGameResult;
    miniGame->resultTimer = 60;
    // One idle update on the result screen stays in the mini-game state.
    UpdateWith({});
    EXPECT_EQ(gameState, StateMiniGame);
    stateFrames = 4;
    // Action on the result screen deletes the mini-game and returns to the title, with the cursor
    // still on entry 2.
    UpdateWith({KeyAction});
    EXPECT_EQ(miniGame, nullptr);
    EXPECT_EQ(gameState, StateTitle);
    EXPECT_EQ(stateFrames, 0);
    EXPECT_EQ(menuCursor, 2);
    EXPECT_EQ(platform::inspect::LiveGraphicCount(), graphicsBefore) << "the mini-game's pictures are released";
    EXPECT_EQ(platform::inspect::LiveSoundCount(), soundsBefore) << "the mini-game's sounds are released";
}

TEST_F(Scene, QuitFrameSkipsTheTailAndCreatesNoMiniGame) {
    menuCursor = 2;
    LogMessage("still young");
    // Action on entry 2 requests the quit. S and 8 in the same update are then ignored, and
    // neither the fps line nor the log changes.
    UpdateWith({KeyAction, KeyS, Key8});
    EXPECT_EQ(quitRequested, 1);
    EXPECT_EQ(miniGame, nullptr);
    EXPECT_EQ(gameState, StateTitle);
    EXPECT_EQ(showFps, 0) << "the fps line is not toggled in the quit frame";
    EXPECT_EQ(messages[0].age, 0) << "the log is not aged in the quit frame";
    EXPECT_DOUBLE_EQ(messages[0].y, 160.0);
}

TEST_F(Scene, GalleryEntryKeepsTheCursorForTheWayBack) {
    menuCursor = 1;
    galleryCursor = 4;
    stateFrames = 3;
    // Action on entry 1 opens the gallery and resets its cursor from 4 to 0. menuCursor stays at 1
    // for the way back.
    UpdateWith({KeyAction});
    EXPECT_EQ(gameState, StateGallery);
    EXPECT_EQ(stateFrames, 0);
    EXPECT_EQ(galleryCursor, 0);
    // C leaves the gallery for the title.
    UpdateWith({KeyC});
    EXPECT_EQ(gameState, StateTitle);
    EXPECT_EQ(menuCursor, 1);
}

TEST_F(Scene, NewGameStartsStageOneAndReseedsItsSequence) {
    // Stale values from an earlier game, which a new game must overwrite.
    lives = 0;
    stage = 4;
    missed = 1;
    playStatus = PlayDead;
    RandSeed(12345);
    // Action on entry 0 starts the game: two lives, stage 1, nothing missed and a first message
    // logged.
    UpdateWith({KeyAction});
    EXPECT_EQ(gameState, StateStagePlay);
    EXPECT_EQ(stateFrames, 0);
    EXPECT_EQ(lives, 2);
    EXPECT_EQ(stage, 1);
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(playStatus, PlayPlaying);
    EXPECT_STREQ(messages[0].text, "ようこそ、ここへ！");
    EXPECT_DOUBLE_EQ(messages[0].y, 146.5);

    std::vector<std::uint32_t> drawn;
    for (int i = 0; i < 4; ++i) drawn.push_back(RandNext());
    // The four draws taken after the new game must match a sequence freshly seeded with 327,
    // whatever seed was set before.
    RandSeed(327);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(drawn[static_cast<std::size_t>(i)], RandNext()) << "draw " << i;
}

TEST_F(Scene, NewGameSoundsTheNewGameEffectAndTheStageMusicWhichDStops) {
    // The sound list and the music come from the real game folder, so the test stops if that
    // folder is absent.
    ASSERT_TRUE(fs::exists("cnf/0wav.txt")) << "needs the build's game folder";
    LoadSoundEffects();
    ASSERT_EQ(LoadMusic(), 1);
    ASSERT_NE(soundEffects[EffectNewGame], -1);
    UpdateWith({KeyAction});
    EXPECT_EQ(IsSoundPlaying(soundEffects[EffectNewGame]), 1);
    EXPECT_EQ(IsSoundPlaying(musicHandles[MusicStage]), 1);
    EXPECT_EQ(IsSoundPlaying(musicHandles[MusicEnding]), 0);
    // D leaves stage play and stops every track. The handles are then set to -1 by hand so that no
    // later test plays them.
    UpdateWith({KeyD});
    for (int handle : musicHandles) EXPECT_EQ(IsSoundPlaying(handle), 0);
    for (int& handle : musicHandles) handle = -1;
    for (int& handle : soundEffects) handle = -1;
}

TEST_F(Scene, DLeavesStagePlayForTheTitle) {
    UpdateWith({KeyAction});
    ASSERT_EQ(gameState, StateStagePlay);
    // An idle update alone does not leave stage play.
    UpdateWith({});
    EXPECT_EQ(gameState, StateStagePlay);
    stateFrames = 7;
    UpdateWith({KeyD});
    EXPECT_EQ(gameState, StateTitle);
    EXPECT_EQ(stateFrames, 0);
    // The title returns with the cursor on entry 0, where the game was started.
    EXPECT_EQ(menuCursor, 0);
}

// D is tested after the stage's own update, so it wins over the stage leaving for game over
// or the ending in the same frame; a fade that game over began runs on over the title.
TEST_F(Scene, DInTheFrameTheStageEndsStillReturnsToTheTitle) {
    struct Case {
        const char* what;
        int status;
        int lives;
        int stage;
        int fade;
        int creditsScrollAfter;  // the ending starts its credits afresh on the way in
    };
    // Game over leaves a fade of FadeLength running and the credits at 77. Entering the ending
    // resets creditsScroll to 0 before D returns to the title.
    const Case cases[] = {{"game over", PlayDead, 0, 1, FadeLength, 77}, {"ending", PlayCleared, 2, 5, 0, 0}};
    for (const Case& c : cases) {
        UpdateWith({KeyAction});
        ASSERT_EQ(gameState, StateStagePlay) << c.what;
        playStatus = c.status;
        lives = c.lives;
        stage = c.stage;
        missed = 1;
        stateFrames = 12;
        creditsScroll = 77;
        UpdateWith({KeyAction, KeyD});
        EXPECT_EQ(gameState, StateTitle) << c.what;
        EXPECT_EQ(stateFrames, 0) << c.what;
        EXPECT_EQ(fadeFrames, c.fade) << c.what;
        EXPECT_EQ(creditsScroll, c.creditsScrollAfter) << c.what;
        // Reset so that the next case starts with no fade.
        fadeFrames = 0;
    }
}

TEST_F(Scene, GameOverTakesTheActionKeyFromItsTwentySixthUpdate) {
    // Presses at updates 1 and 25 are ignored; at 26 and 40 the screen leaves on exactly that
    // update.
    for (int pressedAt : {1, 25, 26, 40}) {
        gameState = StateGameOver;
        stateFrames = 0;
        playStatus = PlayDead;
        int left = 0;
        // Stops as soon as the state changes and records the update at which it did.
        for (int update = 1; update <= pressedAt && left == 0; ++update) {
            if (update == pressedAt) {
                UpdateWith({KeyAction});
            } else {
                UpdateWith({});
            }
            if (gameState != StateGameOver) left = update;
        }
        if (pressedAt > 25) {
            EXPECT_EQ(left, pressedAt);
            EXPECT_EQ(gameState, StateTitle);
            EXPECT_EQ(stateFrames, 0);
            // Leaving game over also resets playStatus from PlayDead.
            EXPECT_EQ(playStatus, PlayPlaying);
        } else {
            EXPECT_EQ(left, 0) << "pressed at update " << pressedAt;
            // stateFrames goes up by one per update, so after an ignored press it equals the
            // number of updates run.
            EXPECT_EQ(stateFrames, pressedAt);
        }
    }
}

TEST_F(Scene, KeyEightTogglesTheFpsLineAndTheLogAgesInEveryState) {
    // Each state is first given what it needs to run an update: a stage for stage play, a game
    // object for the mini-game and a credits position for the ending.
    for (int state : {StateTitle, StateStagePlay, StateMiniGame, StateGameOver, StateEnding, StateGallery}) {
        if (state == StateStagePlay) {
            stage = 1;
            lives = 2;
            StartStage();
            playStatus = PlayPlaying;
        }
        if (state == StateMiniGame && miniGame == nullptr) {
            // Created only once, however many times the loop reaches this state; TearDown deletes
            // it.
            miniGame = new CMG_Vek_game();
            miniGame->SetTries(3);
        }
        if (state == StateEnding) creditsScroll = 0;
        ClearMessages();
        LogMessage("m");
        gameState = state;
        stateFrames = 0;
        showFps = 0;
        UpdateWith({Key8});
        EXPECT_EQ(showFps, 1) << "state " << state;
        EXPECT_EQ(messages[0].age, 1) << "state " << state;
        // The first update may have moved on to another state, so the state is set again before
        // the second press.
        gameState = state;
        UpdateWith({Key8});
        EXPECT_EQ(showFps, 0) << "state " << state;
    }
}

TEST_F(Scene, FadeDarkensFiveFramesWithFallingAlpha) {
    titleGraph = SolidPicture(320, 240, 255, 255, 255);
    const int white = Rgb565(255, 255, 255);
    // The expected pixel at (100, 100): a white screen under a black rectangle blended at the
    // given alpha.
    const auto faded = [&](int alpha) {
        DrawRectangle(0, 0, 320, 240, MakeColor(255, 255, 255), 1);
        SetBlendMode(BlendAlpha, alpha);
        DrawRectangle(0, 0, 320, 240, MakeColor(0, 0, 0), 1);
        SetBlendMode(BlendNone, 0);
        const int value = platform::inspect::ReadPixel(BackScreen, 100, 100);
        ClearDrawTarget();
        return value;
    };
    fadeFrames = 5;
    // The alpha falls by 51 with each remaining fade frame: 5 frames give 255, 4 give 204, down to
    // 51 at 1. Five draws bring fadeFrames to 0.
    const int alphas[] = {255, 204, 153, 102, 51};
    for (int alpha : alphas) {
        const int expected = faded(alpha);
        ClearDrawTarget();
        DrawScene();
        EXPECT_EQ(platform::inspect::ReadPixel(BackScreen, 100, 100), expected) << "alpha " << alpha;
    }
    EXPECT_EQ(fadeFrames, 0);
    // Alpha 255 gives pure black, so the first fade frame hides the title completely.
    EXPECT_EQ(faded(255), 0);

    // The first frame of a fade covers the messages and the fps line as well.
    fadeFrames = 5;
    showFps = 1;
    LogMessage("You die.");
    // No pixel is lit at all, although a message and the fps line are both present.
    EXPECT_EQ(CountLit(Render([] { DrawScene(); })), 0);
    fadeFrames = 0;
    showFps = 0;
    ClearMessages();
    ClearDrawTarget();
    DrawScene();
    // With no fade left, the white title shows unchanged.
    EXPECT_EQ(platform::inspect::ReadPixel(BackScreen, 100, 100), white);
    // The blend mode is off again: an opaque rectangle keeps its colour.
    DrawRectangle(0, 0, 10, 10, MakeColor(0, 128, 64), 1);
    EXPECT_EQ(platform::inspect::ReadPixel(BackScreen, 5, 5), Rgb565(0, 128, 64));
}

// What stands in a rectangle of the screen, by colour.
struct Colours {
    int white = 0, yellow = 0, grey = 0, other = 0;
};

class TitleScreen : public Scene {
protected:
    // Counts the pixels with x in [x1, x2) and y in [y1, y2) by colour. The black background (0)
    // is counted in no group.
    static Colours Count(const Snapshot& pixels, int x1, int y1, int x2, int y2) {
        Colours seen;
        for (int y = y1; y < y2; ++y) {
            for (int x = x1; x < x2; ++x) {
                const int value = Pixel(pixels, x, y);
                if (value == 0) continue;
                if (value == Rgb565(255, 255, 255)) {
                    seen.white += 1;
                } else if (value == Rgb565(255, 255, 0)) {
                    seen.yellow += 1;
                } else if (value == Rgb565(128, 128, 128)) {
                    seen.grey += 1;
                } else {
                    seen.other += 1;
                }
            }
        }
        return seen;
    }
};

TEST_F(TitleScreen, SelectedEntryIsYellowAndTheRestWhite) {
    for (int cursor = 0; cursor < MenuItemCount; ++cursor) {
        menuCursor = cursor;
        const Snapshot pixels = Render([] { DrawTitle(); });
        for (int i = 0; i < MenuItemCount; ++i) {
            // Entry i fills the 12-pixel band from row 180 + 12 * i, so entry 2 takes rows 204 to
            // 215.
            const Colours seen = Count(pixels, 0, 180 + 12 * i, 320, 180 + 12 * i + 12);
            EXPECT_EQ(seen.other + seen.grey, 0) << "entry " << i;
            if (i == cursor) {
                EXPECT_GT(seen.yellow, 0) << "entry " << i;
                EXPECT_EQ(seen.white, 0) << "entry " << i;
            } else {
                EXPECT_GT(seen.white, 0) << "entry " << i;
                EXPECT_EQ(seen.yellow, 0) << "entry " << i;
            }
        }
        // The top-right corner holds only grey text.
        const Colours up = Count(pixels, 290, 0, 320, 13);
        EXPECT_GT(up.grey, 0);
        EXPECT_EQ(up.white + up.yellow + up.other, 0);
        // Drawing the title leaves the text colour set back to white.
        EXPECT_EQ(textColor, TextWhite);
    }
}

TEST_F(TitleScreen, EntriesAreCentredOnTheMiddleOfTheScreen) {
    menuCursor = 0;
    const Snapshot title = Render([] { DrawTitle(); });
    // Each entry is the text that DrawTextCentered puts on x 160 at its row.
    const char* const lines[] = {"<> スタート <>", "   展示室   ", "   終了   "};
    const int colours[] = {TextYellow, TextWhite, TextWhite};
    for (int i = 0; i < MenuItemCount; ++i) {
        // Each entry, drawn alone with its colour at x 160, must match the title's band pixel for
        // pixel.
        const Snapshot alone = Render([&] {
            SelectTextColor(colours[i]);
            DrawTextCentered(160, 180 + 12 * i, lines[i]);
        });
        for (int y = 180 + 12 * i; y < 192 + 12 * i; ++y) {
            for (int x = 0; x < 320; ++x) ASSERT_EQ(Pixel(title, x, y), Pixel(alone, x, y)) << x << "," << y;
        }
    }
}

TEST_F(TitleScreen, UpOneStandsGreyAtTheTopRight) {
    const Snapshot title = Render([] { DrawTitle(); });
    const Snapshot alone = Render([] {
        SelectTextColor(TextGrey);
        DrawTextAt(290, 1, "up1");
    });
    ASSERT_GT(CountLit(alone), 0);
    // With no title picture, everything above row 180 must be exactly the up1 text and nothing
    // else.
    for (int y = 0; y < 180; ++y) {
        for (int x = 0; x < 320; ++x) ASSERT_EQ(Pixel(title, x, y), Pixel(alone, x, y)) << x << "," << y;
    }
}

TEST_F(TitleScreen, HighScoreStandsAtTheBottomLeftInTheCurrentColour) {
    bestScore = 1234;
    const Snapshot title = Render([] { DrawTitle(); });
    const Snapshot alone = Render([] {
        SelectTextColor(TextWhite);
        DrawTextAt(1, 228, "highscore:1234");
    });
    // Rows 216 to 239 hold only the high score line.
    for (int y = 216; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) ASSERT_EQ(Pixel(title, x, y), Pixel(alone, x, y)) << x << "," << y;
    }
    // With colour 2 selected, DrawHighScore's pixels come out grey, so it draws in the current
    // colour and not a fixed one.
    SelectTextColor(2);
    const Snapshot grey = Render([] { DrawHighScore(); });
    EXPECT_GT(Count(grey, 0, 228, 320, 240).grey, 0);
}

TEST_F(TitleScreen, TitlePictureIsDrawnOpaqueUnderTheTexts) {
    titleGraph = SolidPicture(320, 240, 71, 108, 108);  // the colour key must not punch holes
    const Snapshot pixels = Render([] { DrawTitle(); });
    // Both the middle pixel and the corner pixel keep the picture's colour, so no part of it was
    // drawn transparent.
    EXPECT_EQ(Pixel(pixels, 100, 100), Rgb565(71, 108, 108));
    EXPECT_EQ(Pixel(pixels, 0, 0), Rgb565(71, 108, 108));
}

TEST_F(Scene, EndingScreenAlternatesThePlayerPictureEveryNineFrames) {
    // Two solid pictures of different colours show which of the two player cells is drawn.
    cellGraphs[0][5] = SolidPicture(16, 16, 255, 0, 0);
    cellGraphs[0][6] = SolidPicture(16, 16, 0, 0, 255);
    gameState = StateEnding;
    creditsScroll = 0;
    struct Case {
        int frames;
        int colour;
    };
    // Frames 0 to 8 show cell 5, frames 9 to 17 show cell 6, and frame 18 shows cell 5 again.
    const Case cases[] = {{0, Rgb565(255, 0, 0)},
                          {8, Rgb565(255, 0, 0)},
                          {9, Rgb565(0, 0, 255)},
                          {17, Rgb565(0, 0, 255)},
                          {18, Rgb565(255, 0, 0)}};
    for (const Case& c : cases) {
        stateFrames = c.frames;
        const Snapshot pixels = Render([] { DrawScene(); });
        // The 16x16 cell stretched onto (128, 110) - (192, 174).
        EXPECT_EQ(Pixel(pixels, 128, 110), c.colour) << c.frames;
        // The 64-pixel square is the 16-pixel cell drawn four times larger. The pixels just right
        // of it and just left of it must differ.
        EXPECT_EQ(Pixel(pixels, 191, 173), c.colour) << c.frames;
        EXPECT_NE(Pixel(pixels, 192, 173), c.colour) << c.frames;
        EXPECT_NE(Pixel(pixels, 127, 110), c.colour) << c.frames;
    }
    // Reset to -1 so that later tests draw no leftover picture.
    cellGraphs[0][5] = -1;
    cellGraphs[0][6] = -1;
}

TEST_F(Scene, GameOverScreenIsTheOpaqueGameOverPicture) {
    cellGraphs[4][0] = SolidPicture(320, 240, 71, 108, 108);
    gameState = StateGameOver;
    const Snapshot pixels = Render([] { DrawScene(); });
    // The centre pixel keeps the picture's colour, so the game-over picture is drawn without a
    // colour key.
    EXPECT_EQ(Pixel(pixels, 160, 120), Rgb565(71, 108, 108));
    cellGraphs[4][0] = -1;
}

}  // namespace
