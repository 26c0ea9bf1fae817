/*
 * Runs the ring-toss rules one frame at a time. Update dispatches on phase: the intro waits for
 * the action key and calls StartPlay, the play phase runs UpdatePlay, and the result screen waits
 * before returning 1. UpdatePlay moves the thrower through aiming, charging, flight and landed.
 * pow rises while the key is held, sets the throw's upward speed and is the score of a ring that
 * lands around the peg. Each landing that is acknowledged costs a try, and the last one switches
 * to the result phase.
 */
#include "minigame/mini_game.h"

#include "game/base/keys.h"
#include "game/base/message_log.h"
#include "game/base/score_file.h"
#include "game/base/sound.h"
#include "random/sfmt.h"

namespace {

// Sound indices, in the order of soundFiles.
constexpr int SoundLanding = 1;
constexpr int SoundSwing = 2;
constexpr int SoundMiss = 3;
constexpr int SoundHit = 4;

// The null entry ends the list for LoadSoundEffects. If a file fails to load, the Sound constants
// above it then point one file later.
const char* const soundFiles[] = {
    "dat\\hit_p08_b.wav",  // loaded, never played
    "dat\\mecha27.wav",   "dat\\swing37_a.wav", "dat\\beep14.wav", "dat\\bell02.wav", nullptr,
};

// count, x, y, columns, width, height, table
const CDXLPicts cutTable[] = {
    {2, 0, 0, 1, 128, 16, 0},     // ring: cell 0 back strip, cell 1 front strip
    {1, 0, 64, 1, 64, 64, 1},     // peg
    {4, 0, 160, 8, 16, 16, 2},    // thrower
    {1, 0, 176, 1, 16, 16, 3},    // try icon
    {2, 0, 240, 1, 320, 240, 4},  // backgrounds: cell 0 play and result, cell 1 intro
};

// Each cell shows for ThrowerCellFrames frames, so one 0,1,0,2 cycle lasts 24 frames; cell 3 of
// the four cut is never chosen.
constexpr std::int32_t ThrowerCycle[4] = {0, 1, 0, 2};
constexpr std::int32_t ThrowerCellFrames = 6;
// The result screen ignores the action key for its first 50 frames.
constexpr std::int32_t ResultWaitFrames = 50;
constexpr std::int32_t PowMax = 100;

bool ActionPressed() { return keys[KeyAction].pressed != 0; }
bool ActionDown() { return keys[KeyAction].down != 0; }

}  // namespace

CMG_Vek_game::CMG_Vek_game()
    : player{},
      target{},
      thrown{},
      pow(0),
      phase(MiniGameIntro),
      resultTimer(0),
      groundY(0),
      tries(3),
      total(0),
      minX(0),
      maxX(0) {
    LoadPicture("dat\\bmp_ve.bmp");
    for (const CDXLPicts& cut : cutTable) {
        picts.push_back(cut);
    }
    // A descriptor whose table index is outside 0..PictTableCount-1 is skipped here rather than
    // indexing past tables.
    for (const CDXLPicts& cut : picts) {
        const std::int32_t index = cut.GetTable();
        if (index >= 0 && index < PictTableCount) {
            cut.Cut(picture, tables[index].cells);
        }
    }
    LoadSoundEffects(soundFiles);
    phase = MiniGameIntro;
    total = 0;
    tries = 3;
}

CMG_Vek_game::~CMG_Vek_game() = default;

void CMG_Vek_game::SetTries(std::int32_t n) { tries = n; }

std::int32_t CMG_Vek_game::Update() {
    switch (phase) {
    case MiniGameIntro:
        if (ActionPressed()) {
            StartPlay();
            PlayMusic(MusicMiniGame);
            resultTimer = 0;
        }
        return 0;
    case MiniGamePlay:
        UpdatePlay();
        return 0;
    case MiniGameResult:
        resultTimer += 1;
        // resultTimer is zeroed when the last try ends, so it counts frames spent on the result
        // screen.
        if (resultTimer > ResultWaitFrames && ActionPressed()) {
            if (total > bestScore) {
                bestScore = total;
            }
            StopAllMusic();
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

void CMG_Vek_game::StartPlay() {
    pow = 1;
    phase = MiniGamePlay;
    player = CGameObj{};
    target = CGameObj{};
    thrown = CGameObj{};
    player.x = 228.0;
    groundY = 170;
    player.y = groundY - 16;
    // The thrower may step 20 pixels either way from its start: x 208 to 248, with the ring at
    // x+18 (226 to 266).
    minX = static_cast<std::int32_t>(player.x - 20.0);
    maxX = static_cast<std::int32_t>(player.x + 20.0);
    target.x = 64.0;
    target.y = groundY - 60;
    thrown.x = player.x + 16.0 + 2.0;
    thrown.y = groundY;
}

void CMG_Vek_game::UpdatePlay() {
    player.animCount += 1;
    player.frame = ThrowerCycle[(player.animCount / ThrowerCellFrames) % 4];

    double dx = 0.0;
    if (keys[KeyLeft].down) {
        dx = -2.0;
    }
    // Tested after left, so right wins when both are held.
    if (keys[KeyRight].down) {
        dx = +2.0;
    }

    // Position changes only while aiming; the ring follows the thrower until the throw.
    if (player.state == ThrowerAiming) {
        player.x += dx;
        if (minX > player.x) {
            player.x = minX;
        }
        if (player.x > maxX) {
            player.x = maxX;
        }
        thrown.x = player.x + 16.0 + 2.0;
    }

    switch (player.state) {
    case ThrowerAiming:
        if (ActionPressed()) {
            player.state = ThrowerCharging;
            player.aux = GaugeRising;
            player.auxCount = 0;
            pow = 1;
        }
        break;
    case ThrowerCharging:
        if (!ActionDown()) {
            // Fixed leftward speed; the upward speed is pow*0.16 but at least 3. For example, pow
            // 10 gives 1.6, raised to 3, while pow 100 gives 16.
            thrown.vx = -3.0;
            thrown.vy = -static_cast<double>(pow) * 0.16;
            if (thrown.vy > -3.0) {
                thrown.vy = -3.0;
            }
            player.state = ThrowerFlight;
            PlaySoundEffect(SoundSwing);
            break;
        }
        // Release is checked before the gauge moves. After pow reaches 100, a release on that
        // frame's next frame or the one after still throws at 100; a third frame drops pow back to
        // 1.
        if (player.aux == GaugeRising) {
            // Adds 4, 5 or 6 per frame, so the gauge takes 17 to 25 frames to climb from 1 to 100.
            pow += static_cast<std::int32_t>(RandNext() % 3u) + 4;
            if (pow >= PowMax) {
                pow = PowMax;
                player.aux = GaugeHeld;
                player.auxCount = 1;
            }
        } else if (player.aux == GaugeHeld) {
            if (player.auxCount > 0) {
                player.auxCount -= 1;
            } else {
                pow = 1;
                player.aux = GaugeRising;
            }
        }
        break;
    case ThrowerFlight: {
        thrown.x += thrown.vx;
        thrown.y += thrown.vy;
        // Gravity of 0.4 per frame; the flight lasts until y gets back to groundY.
        thrown.vy += 0.4;
        if (groundY > thrown.y) {
            break;
        }
        thrown.y = groundY;
        player.state = ThrowerLanded;

        // The ring's inner 96 pixels must reach past both ends of the peg's inner 48.
        const auto thrownLeft = static_cast<std::int32_t>(thrown.x + 16);
        const auto thrownRight = static_cast<std::int32_t>(thrown.x + 128 - 16);
        const auto targetLeft = static_cast<std::int32_t>(target.x + 8);
        const auto targetRight = static_cast<std::int32_t>(target.x + 64 - 8);
        // After truncation this holds for ring x from 9 up to but not including 56, with the peg
        // at x 64.
        if (thrownLeft < targetLeft && thrownRight > targetRight) {
            // The score is the power at release, 1 to 100; only exactly 100 earns the "Great"
            // line.
            const std::int32_t points = pow;
            if (points == PowMax) {
                LogMessageF("Great! %d pts!", points);
            } else {
                LogMessageF("Nice. %d pts.", points);
            }
            PlaySoundEffect(SoundHit);
            total += points;
        } else {
            LogMessage("Bad. 0 pts.");
            PlaySoundEffect(SoundMiss);
        }
        // Played on every landing, after the hit or miss sound.
        PlaySoundEffect(SoundLanding);
        break;
    }
    case ThrowerLanded:
        if (ActionPressed()) {
            player.state = ThrowerAiming;
            // A try is used up on acknowledging a landing, not on the throw. With tries set to 0
            // or below, the first acknowledged landing still ends the game.
            tries -= 1;
            if (tries <= 0) {
                tries = 0;
                phase = MiniGameResult;
                resultTimer = 0;
            }
        }
        break;
    default:
        break;
    }
}
