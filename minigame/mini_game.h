// The ring-toss mini-game: a thrower steps within a short range, charges a power gauge
// with the action key and throws a ring at a peg; a ring that lands around the peg
// scores its power. Played through a number of tries, then a result screen.
#pragma once

#include <cstdint>

#include "game/world/objects.h"
#include "minigame/mg_vek.h"

// Phases of CMG_Vek_game::phase.
inline constexpr std::int32_t MiniGameIntro = 0;
inline constexpr std::int32_t MiniGamePlay = 1;
inline constexpr std::int32_t MiniGameResult = 2;

// States of the thrower (CMG_Vek_game::player.state).
inline constexpr std::int32_t ThrowerAiming = 0;
inline constexpr std::int32_t ThrowerCharging = 1;
inline constexpr std::int32_t ThrowerFlight = 2;
inline constexpr std::int32_t ThrowerLanded = 3;

// Gauge modes (CMG_Vek_game::player.aux).
inline constexpr std::int32_t GaugeRising = 0;
inline constexpr std::int32_t GaugeHeld = 1;

class CMG_Vek_game : public MG_Vek {
public:
    // Loads and cuts "dat\\bmp_ve.bmp" and the five sounds; intro phase, 3 tries.
    CMG_Vek_game();
    ~CMG_Vek_game();

    void SetTries(std::int32_t n);
    // One frame of the rules; 1 on the frame on which the player leaves the result
    // screen (the object is then deleted by its owner), else 0.
    std::int32_t Update();
    void Draw();

    void StartPlay();
    void UpdatePlay();

    CGameObj player;
    CGameObj target;
    CGameObj thrown;
    std::int32_t pow;
    std::int32_t phase;
    std::int32_t resultTimer;
    std::int32_t groundY;
    std::int32_t tries;
    std::int32_t total;
    std::int32_t minX;
    std::int32_t maxX;
};
