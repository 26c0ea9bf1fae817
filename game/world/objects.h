// Object records and the fixed pool from which a stage's monsters and prize are taken.
#pragma once

#include <cstdint>

// One moving thing: the stage's character, a monster, the prize, or one of the
// mini-game's three objects. Whoever takes a record zero-fills it first.
struct CGameObj {
    std::int32_t used;       // pool only: the slot is taken
    std::int32_t alive;      // pool only: 0 waits for PurgeDead
    std::int32_t kind;       // pool only: kindMonsterRight, kindMonsterLeft, kindPrize
    std::int32_t tileX;      // stage: map column
    std::int32_t tileY;      // stage: map row, -1 above the map
    double x;                // mini-game: left edge in pixels
    double y;                // mini-game: top edge in pixels
    double vx;               // mini-game: horizontal speed, pixels a frame
    double vy;               // mini-game: vertical speed, pixels a frame, down positive
    std::int32_t state;      // mini-game thrower: 0 aiming, 1 charging, 2 flight, 3 landed
    std::int32_t frame;      // cell within the object's cell table
    std::int32_t animCount;  // animation frames; a monster's movement rhythm too
    std::int32_t holdCount;  // stage character: frames since its last move attempt
    std::int32_t aux;        // monster: move ticks left to rest; thrower: gauge mode
    std::int32_t auxCount;   // thrower: frames the full gauge is still held
    CGameObj* next;          // pool only: the next older record of the chain
};

enum : std::int32_t {
    kindMonsterRight = 0,
    kindMonsterLeft = 1,
    kindPrize = 2,
};

// 512 static records with a chain of the ones in use, newest first.
class CObjList {
public:
    static constexpr std::int32_t SlotCount = 512;

    CObjList();

    void Clear();
    CGameObj* FindFree();
    CGameObj* Add();  // null when every slot is taken
    void ForEachLive(void (*visit)(CGameObj*));
    void PurgeDead();
    CGameObj* GetHead();

    std::int32_t capacity;
    CGameObj slots[SlotCount];
    CGameObj* head;
};

// The newest live object of the pool `objects` on that cell, or null.
CGameObj* FindObjectAt(std::int32_t column, std::int32_t row);

// Builds the pool before the entry function runs: every slot free, the chain empty.
CObjList InitObjects();

extern CObjList objects;  // the monsters and the prize of the current stage
extern CGameObj player;
// The character's walking cells, one step of the cycle after another.
inline constexpr std::int32_t PlayerWalkFrames[4] = {0, 1, 0, 2};  // the stage's character, never in the pool
