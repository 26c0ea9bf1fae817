/*
 * Plays a stage. UpdateStage counts the frame and dispatches on playStatus to the cleared, dead or
 * playing handler. A playing update moves the player, spawns a monster every ninth tick, moves all
 * objects, then tests the goal and then any contact, and finally purges dead objects. Breaking
 * blocks changes stageMap; a restart copies savedMap back over it. Each stage start and restart
 * reseeds the generator with StageSeed, so monster spawns follow the stage's sequence.
 */
#include "game/screens/stage_play.h"

#include <cstring>

#include "game/base/game_state.h"
#include "game/base/keys.h"
#include "game/base/message_log.h"
#include "game/base/sound.h"
#include "game/base/trophies.h"
#include "game/screens/ending.h"
#include "game/world/play_session.h"
#include "game/world/stage_map.h"
#include "random/sfmt.h"

namespace {

// Monsters spawn when spawnTick % 9 == 2, that is on ticks 2, 11, 20 and so on.
constexpr std::int32_t SpawnPeriod = 9;
constexpr std::int32_t SpawnPhase = 2;
constexpr std::int32_t HoldRepeatAfter = 4;  // a held arrow repeats once holdCount exceeds it
constexpr std::int32_t PlayerAnimStep = 7;
constexpr std::int32_t PlayerWalkCycle = 28;
constexpr std::int32_t PlayerDeadFirstFrame = 3;
constexpr std::int32_t PlayerClearedFirstFrame = 5;
constexpr std::int32_t MonsterAnimStep = 8;
// The walk cycle is 0, 1, 2, 1. Left-walkers add 3, giving 3, 4, 5, 4.
constexpr std::int32_t MonsterWalkFrames[4] = {0, 1, 2, 1};
constexpr std::int32_t MonsterLeftFrameOffset = 3;
constexpr std::int32_t MonsterMoveTick = 5;
constexpr std::int32_t MonsterRestTicks = 4;
constexpr std::int32_t PrizeFrame = 6;
constexpr std::int32_t BrokenBlockTileCount = 8;
constexpr std::int32_t TrophyAllStages = 5;
constexpr std::int32_t TrophyNoMiss = 6;

bool ActionPressed() { return keys[KeyAction].pressed != 0 || keys[KeyX].pressed != 0; }

// Right wins over left and down over up, because each later test overwrites.
void ReadArrows(bool useHeld, std::int32_t& dx, std::int32_t& dy) {
    // useHeld reads the held state (down) instead of a fresh press.
    const auto on = [useHeld](int record) { return (useHeld ? keys[record].down : keys[record].pressed) != 0; };
    if (on(KeyLeft)) {
        dx = -1;
    }
    if (on(KeyRight)) {
        dx = 1;
    }
    if (on(KeyUp)) {
        dy = -1;
    }
    if (on(KeyDown)) {
        dy = 1;
    }
}

// The animation advances every update, but the monster acts only on every fifth one. It falls if
// it can, otherwise steps toward side, otherwise rests for 4 acting ticks (20 updates), counted
// down in aux.
void MoveMonster(CGameObj* o, std::int32_t side) {
    ++o->animCount;
    o->frame = MonsterWalkFrames[(o->animCount / MonsterAnimStep) % 4];
    if (o->kind == kindMonsterLeft) {
        o->frame += MonsterLeftFrameOffset;
    }
    if (o->animCount % MonsterMoveTick != 0) {
        return;
    }
    if (o->aux > 0) {
        --o->aux;
        return;
    }
    if (IsBlockedForMonster(o->tileX, o->tileY + 1, o) == 0) {
        ++o->tileY;
    } else if (IsBlockedForMonster(o->tileX + side, o->tileY, o) == 0) {
        o->tileX += side;
    } else {
        o->aux = MonsterRestTicks;
    }
    // Leaving through the bottom or either side kills the monster. Row -1, where monsters spawn,
    // is allowed.
    if (o->tileY > MapRows - 1 || o->tileX < 0 || o->tileX > MapColumns - 1) {
        o->alive = 0;
    }
}

void AwardStageTrophies() {
    // Awards the stage's trophy (stage - 1) only when its prize was taken. The all-stages trophy
    // follows once every one of the first FixedStageCount flags is set.
    if (prizeTaken == 1 && stage >= 1 && stage <= FixedStageCount) {
        AwardTrophy(stage - 1);
        bool allStages = true;
        for (std::int32_t i = 0; i < FixedStageCount; ++i) {
            allStages = allStages && trophies[i] != 0;
        }
        if (allStages) {
            AwardTrophy(TrophyAllStages);
        }
    }
}

void UpdateCleared() {
    ++player.animCount;
    // The cleared pose alternates frames 5 and 6 every 7 updates.
    player.frame = PlayerClearedFirstFrame + (player.animCount / PlayerAnimStep) % 2;
    if (!ActionPressed()) {
        return;
    }
    if (stage == FixedStageCount) {
        // The scroll is reset before the ending starts. The no-miss trophy depends on missed,
        // which any death in the session sets.
        creditsScroll = 0;
        ChangeState(StateEnding);
        if (missed == 0) {
            AwardTrophy(TrophyNoMiss);
        }
        PlayMusic(MusicEnding);
        return;
    }
    LogMessage("You start.");
    ++stage;
    StartStage();
    playStatus = PlayPlaying;
    // The generator is reseeded after StartStage, because building the stage draws from it.
    RandSeed(StageSeed(stage));
}

void UpdateDead() {
    ++player.animCount;
    // The dead pose alternates frames 3 and 4 every 7 updates.
    player.frame = PlayerDeadFirstFrame + (player.animCount / PlayerAnimStep) % 2;
    if (!ActionPressed()) {
        return;
    }
    if (lives <= 0) {
        ChangeState(StateGameOver);
        // Game over starts a 5-frame black fade.
        fadeFrames = FadeLength;
        return;
    }
    LogMessage("You start.");
    // RestartStage takes the life, so a death costs a life only when play resumes.
    RestartStage();
    playStatus = PlayPlaying;
    RandSeed(StageSeed(stage));
}

void UpdatePlaying() {
    UpdatePlayer();
    ++spawnTick;
    if (spawnTick % SpawnPeriod == SpawnPhase) {
        SpawnMonster();
    }
    // Objects move before the contact test, so a monster that steps onto the player in this update
    // kills them.
    objects.ForEachLive(UpdateObject);

    // The goal is tested first: reaching it wins even when a monster arrives there too.
    if (IsInsideMap(player.tileX, player.tileY) != 0 && stageMap[player.tileY][player.tileX].kind == cellGoal) {
        LogMessage("You win.");
        playStatus = PlayCleared;
        PlaySoundEffect(EffectGoal);
        AwardStageTrophies();
        return;
    }

    // Taking a prize adds a life and marks the prize dead; the purge at the end of the update
    // removes it. A death returns before the purge.
    CGameObj* touched = FindObjectAt(player.tileX, player.tileY);
    if (touched != nullptr) {
        if (touched->kind == kindPrize) {
            LogMessage("You are blessed.");
            LogMessage("You gain a life.");
            ++lives;
            touched->alive = 0;
            prizeTaken = 1;
            PlaySoundEffect(EffectPrize);
        } else {
            LogMessage("You die.");
            playStatus = PlayDead;
            missed = 1;
            PlaySoundEffect(EffectDeath);
            if (lives <= 0) {
                StopAllMusic();
            }
            return;
        }
    }
    objects.PurgeDead();
}

}  // namespace

// Zeroes the player, clears the objects and builds the stage. It also resets stateFrames,
// spawnTick and prizeTaken, so spawns restart at tick 0.
void StartStage() {
    std::memset(&player, 0, sizeof player);
    objects.Clear();
    BuildStage(stage);
    LogMessageF("[ Stage %d ]", stage);
    stateFrames = 0;
    spawnTick = 0;
    prizeTaken = 0;
}

void RestartStage() {
    objects.Clear();
    std::memset(&player, 0, sizeof player);
    // Copying savedMap back restores broken blocks and their prizes.
    std::memcpy(stageMap, savedMap, sizeof stageMap);
    player.tileX = startX;
    player.tileY = startY;
    stateFrames = 0;
    --lives;
    prizeTaken = 0;
}

void UpdateStage() {
    ++stateFrames;
    if (playStatus == PlayCleared) {
        UpdateCleared();
    } else if (playStatus == PlayDead) {
        UpdateDead();
    } else {
        UpdatePlaying();
    }
}

// A fresh press moves at once. A held arrow moves again only once holdCount passes 4, and every
// move attempt resets holdCount to 0, so a held arrow moves on every fifth update. holdCount is
// reset even when the move is blocked.
void UpdatePlayer() {
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    ReadArrows(false, dx, dy);
    const bool freshPress = dx != 0 || dy != 0;
    ++player.holdCount;
    if (!freshPress && player.holdCount > HoldRepeatAfter) {
        ReadArrows(true, dx, dy);
    }
    if (dx != 0 || dy != 0) {
        if (dx != 0) {
            // For a diagonal input, the horizontal step wins.
            dy = 0;
        }
        if (TryEnterCell(player.tileX + dx, player.tileY + dy) == 1) {
            player.tileX += dx;
            player.tileY += dy;
            PlaySoundEffect(EffectStep);
        }
        player.holdCount = 0;
    }
    ++player.animCount;
    if (player.animCount >= PlayerWalkCycle) {
        player.animCount = 0;
    }
    // animCount cycles 0..27, and animCount / 7 picks walk frames 0..3.
    player.frame = PlayerWalkFrames[player.animCount / PlayerAnimStep];
}

// Returns 1 when the cell can be entered. A block breaks on contact but returns 0, so the player
// stays put. If the block held a prize, the prize appears as an object on the block's cell.
std::int32_t TryEnterCell(std::int32_t column, std::int32_t row) {
    if (IsInsideMap(column, row) == 0) {
        return 0;
    }
    CMapCell& cell = stageMap[row][column];
    switch (cell.kind) {
    case cellBlock:
        if (cell.hasPrize == 1) {
            cell.hasPrize = 0;
            CGameObj* prize = objects.Add();
            if (prize == nullptr) {
                return 0;  // the pool is full: the block stays and its prize is lost
            }
            prize->tileX = column;
            prize->tileY = row;
            prize->kind = kindPrize;
            prize->frame = PrizeFrame;
        }
        cell.kind = cellFloor;
        // The broken block's floor tile is (column + row) % 8; for example, column 3 and row 5
        // give 0.
        cell.tile = (column + row) % BrokenBlockTileCount;
        PlaySoundEffect(EffectBreakBlock);
        return 0;
    case cellWall:
    case cellBarrier:
        return 0;
    default:
        return 1;
    }
}

std::int32_t IsInsideMap(std::int32_t column, std::int32_t row) {
    return (column >= 0 && column < MapColumns && row >= 0 && row < MapRows) ? 1 : 0;
}

std::int32_t IsBlockedForMonster(std::int32_t column, std::int32_t row, const CGameObj* self) {
    // A one-cell margin around the map counts as open, so monsters can step off the edge and then
    // die in MoveMonster. Anything beyond that margin counts as blocked.
    if (column < -1 || column > MapColumns || row < -1 || row > MapRows) {
        return 1;
    }
    if (IsInsideMap(column, row) != 0) {
        const std::int32_t kind = stageMap[row][column].kind;
        // Only blocks and walls stop monsters; every other cell kind lets them pass.
        if (kind == cellBlock || kind == cellWall) {
            return 1;
        }
    }
    const CGameObj* other = FindObjectAt(column, row);
    // Another object in the cell blocks the monster, but the monster itself does not.
    if (other != nullptr && other != self) {
        return 1;
    }
    return 0;
}

void SpawnMonster() {
    CGameObj* monster = objects.Add();
    if (monster == nullptr) {
        return;
    }
    // Uses two draws per spawn, in this order: the column (RandNext % MapColumns), then the kind
    // from the low bit. Changing the order changes every seeded stage. The monster starts at row
    // -1 and falls in.
    monster->tileX = static_cast<std::int32_t>(RandNext() % static_cast<std::uint32_t>(MapColumns));
    monster->kind = static_cast<std::int32_t>(RandNext() & 1u);
    monster->tileY = -1;
}

void UpdateObject(CGameObj* o) {
    // Kinds other than the two monsters and the prize are left unchanged.
    switch (o->kind) {
    case kindMonsterRight:
        MoveMonsterRight(o);
        break;
    case kindMonsterLeft:
        MoveMonsterLeft(o);
        break;
    case kindPrize:
        AnimatePrize(o);
        break;
    default:
        break;
    }
}

void MoveMonsterRight(CGameObj* o) { MoveMonster(o, 1); }

void MoveMonsterLeft(CGameObj* o) { MoveMonster(o, -1); }

void AnimatePrize(CGameObj* o) {
    // The prize keeps its frame; drawing picks its picture by the stage.
    ++o->animCount;
}
