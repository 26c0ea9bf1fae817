#include "minigame/mini_game.h"

#include "game/base/keys.h"
#include "game/base/message_log.h"
#include "game/base/score_file.h"
#include "game/base/sound.h"
#include "random/sfmt.h"

namespace {

// Sound indices, in the order of soundFiles.
constexpr int kSoundLanding = 1;
constexpr int kSoundSwing = 2;
constexpr int kSoundMiss = 3;
constexpr int kSoundHit = 4;

const char* const soundFiles[] = {
    "dat\\hit_p08_b.wav",  // loaded, never played
    "dat\\mecha27.wav",
    "dat\\swing37_a.wav",
    "dat\\beep14.wav",
    "dat\\bell02.wav",
    nullptr,
};

// count, x, y, columns, width, height, table
const CDXLPicts cutTable[] = {
    {2, 0, 0, 1, 128, 16, 0},     // ring: cell 0 back strip, cell 1 front strip
    {1, 0, 64, 1, 64, 64, 1},     // peg
    {4, 0, 160, 8, 16, 16, 2},    // thrower
    {1, 0, 176, 1, 16, 16, 3},    // try icon
    {2, 0, 240, 1, 320, 240, 4},  // backgrounds: cell 0 play and result, cell 1 intro
};

constexpr std::int32_t kThrowerCycle[4] = {0, 1, 0, 2};
constexpr std::int32_t kThrowerCellFrames = 6;
constexpr std::int32_t kResultWaitFrames = 50;
constexpr std::int32_t kPowMax = 100;

bool ActionPressed() { return keys[kKeyAction].pressed != 0; }
bool ActionDown() { return keys[kKeyAction].down != 0; }

}  // namespace

CMG_Vek_game::CMG_Vek_game()
    : player{}, target{}, thrown{}, pow(0), phase(kMiniGameIntro), resultTimer(0), groundY(0), tries(3),
      total(0), minX(0), maxX(0) {
    LoadPicture("dat\\bmp_ve.bmp");
    for (const CDXLPicts& cut : cutTable) {
        picts.push_back(cut);
    }
    for (const CDXLPicts& cut : picts) {
        const std::int32_t index = cut.GetTable();
        if (index >= 0 && index < kPictTableCount) {
            cut.Cut(picture, tables[index].cells);
        }
    }
    LoadSoundEffects(soundFiles);
    phase = kMiniGameIntro;
    total = 0;
    tries = 3;
}

CMG_Vek_game::~CMG_Vek_game() = default;

void CMG_Vek_game::SetTries(std::int32_t n) { tries = n; }

std::int32_t CMG_Vek_game::Update() {
    switch (phase) {
    case kMiniGameIntro:
        if (ActionPressed()) {
            StartPlay();
            PlayMusic(MusicMiniGame);
            resultTimer = 0;
        }
        return 0;
    case kMiniGamePlay:
        UpdatePlay();
        return 0;
    case kMiniGameResult:
        resultTimer += 1;
        if (resultTimer > kResultWaitFrames && ActionPressed()) {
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
    phase = kMiniGamePlay;
    player = CGameObj{};
    target = CGameObj{};
    thrown = CGameObj{};
    player.x = 228.0;
    groundY = 170;
    player.y = groundY - 16;
    minX = static_cast<std::int32_t>(player.x - 20.0);
    maxX = static_cast<std::int32_t>(player.x + 20.0);
    target.x = 64.0;
    target.y = groundY - 60;
    thrown.x = player.x + 16.0 + 2.0;
    thrown.y = groundY;
}

void CMG_Vek_game::UpdatePlay() {
    player.animCount += 1;
    player.frame = kThrowerCycle[(player.animCount / kThrowerCellFrames) % 4];

    double dx = 0.0;
    if (keys[kKeyLeft].down) {
        dx = -2.0;
    }
    if (keys[kKeyRight].down) {
        dx = +2.0;
    }

    if (player.state == kThrowerAiming) {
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
    case kThrowerAiming:
        if (ActionPressed()) {
            player.state = kThrowerCharging;
            player.aux = kGaugeRising;
            player.auxCount = 0;
            pow = 1;
        }
        break;
    case kThrowerCharging:
        if (!ActionDown()) {
            thrown.vx = -3.0;
            thrown.vy = -static_cast<double>(pow) * 0.16;
            if (thrown.vy > -3.0) {
                thrown.vy = -3.0;
            }
            player.state = kThrowerFlight;
            PlaySoundEffect(kSoundSwing);
            break;
        }
        if (player.aux == kGaugeRising) {
            pow += static_cast<std::int32_t>(RandNext() % 3u) + 4;
            if (pow >= kPowMax) {
                pow = kPowMax;
                player.aux = kGaugeHeld;
                player.auxCount = 1;
            }
        } else if (player.aux == kGaugeHeld) {
            if (player.auxCount > 0) {
                player.auxCount -= 1;
            } else {
                pow = 1;
                player.aux = kGaugeRising;
            }
        }
        break;
    case kThrowerFlight: {
        thrown.x += thrown.vx;
        thrown.y += thrown.vy;
        thrown.vy += 0.4;
        if (groundY > thrown.y) {
            break;
        }
        thrown.y = groundY;
        player.state = kThrowerLanded;

        // The ring's inner 96 pixels must reach past both ends of the peg's inner 48.
        const auto thrownLeft = static_cast<std::int32_t>(thrown.x + 16);
        const auto thrownRight = static_cast<std::int32_t>(thrown.x + 128 - 16);
        const auto targetLeft = static_cast<std::int32_t>(target.x + 8);
        const auto targetRight = static_cast<std::int32_t>(target.x + 64 - 8);
        if (thrownLeft < targetLeft && thrownRight > targetRight) {
            const std::int32_t points = pow;
            if (points == kPowMax) {
                LogMessageF("Great! %d pts!", points);
            } else {
                LogMessageF("Nice. %d pts.", points);
            }
            PlaySoundEffect(kSoundHit);
            total += points;
        } else {
            LogMessage("Bad. 0 pts.");
            PlaySoundEffect(kSoundMiss);
        }
        PlaySoundEffect(kSoundLanding);
        break;
    }
    case kThrowerLanded:
        if (ActionPressed()) {
            player.state = kThrowerAiming;
            tries -= 1;
            if (tries <= 0) {
                tries = 0;
                phase = kMiniGameResult;
                resultTimer = 0;
            }
        }
        break;
    default:
        break;
    }
}
