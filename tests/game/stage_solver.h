// A beam search over key presses that plays a stage with the game's own rules and finds
// a route that takes the stage's prize and then reaches the goal without a death.
//
// Everything in a stage follows from its seed, so a search state is the game's globals
// plus the count of random draws since the seed, which is fixed by the spawn counter
// (two draws a monster, a monster every nine playing frames). The search puts a state
// back, tries each key on it with UpdateStage, and keeps the most promising results.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "game/app/scene.h"
#include "game/base/game_state.h"
#include "game/base/keys.h"
#include "game/screens/stage_play.h"
#include "game/world/objects.h"
#include "game/world/play_session.h"
#include "game/world/stage_map.h"
#include "random/sfmt.h"

namespace stage_solver {

// What is held in one playing frame: no key or one arrow (its key record number).
using Action = std::int8_t;
inline constexpr Action HoldNothing = -1;
inline constexpr Action AllActions[] = {HoldNothing, KeyLeft, KeyRight, KeyUp, KeyDown};

inline const char* ActionKeyName(Action a) {
    switch (a) {
    case KeyLeft:
        return "LEFT";
    case KeyRight:
        return "RIGHT";
    case KeyUp:
        return "UP";
    case KeyDown:
        return "DOWN";
    default:
        return "";
    }
}

// Sets the key records as the frame's sampling does when `now` is held after `before`.
inline void ApplyHeld(Action before, Action now) {
    for (int record = 0; record < KeyRecordCount; ++record) {
        const bool down = record == now;
        const bool wasDown = record == before;
        CKeyState& key = keys[record];
        key.down = static_cast<std::uint8_t>(down);
        key.pressed = static_cast<std::uint8_t>(down && !wasDown);
        key.released = static_cast<std::uint8_t>(!down && wasDown);
        key.wasDown = key.down;
    }
}

// Every slot past the highest one in the chain is free, so a state keeps only a prefix.
inline std::int32_t UsedPrefix() {
    std::int32_t prefix = 0;
    for (const CGameObj* o = objects.GetHead(); o != nullptr; o = o->next) {
        prefix = std::max(prefix, static_cast<std::int32_t>(o - objects.slots) + 1);
    }
    return prefix;
}

struct GameState {
    CMapCell map[MapRows][MapColumns];
    std::vector<CGameObj> slots;
    CGameObj* head = nullptr;
    CGameObj hero{};
    std::int32_t spawnTick = 0;
    std::int32_t lives = 0;
    std::int32_t playStatus = 0;
    std::int32_t stateFrames = 0;
    std::uint8_t prizeTaken = 0;
    Action held = HoldNothing;

    void Save(Action heldNow) {
        std::memcpy(map, stageMap, sizeof map);
        slots.assign(objects.slots, objects.slots + UsedPrefix());
        head = objects.head;
        hero = player;
        spawnTick = ::spawnTick;
        lives = ::lives;
        playStatus = ::playStatus;
        stateFrames = ::stateFrames;
        prizeTaken = ::prizeTaken;
        held = heldNow;
    }

    void Restore() const {
        const std::int32_t inUse = UsedPrefix();
        std::copy(slots.begin(), slots.end(), objects.slots);
        for (std::int32_t i = static_cast<std::int32_t>(slots.size()); i < inUse; ++i) {
            std::memset(&objects.slots[i], 0, sizeof(CGameObj));
        }
        objects.head = head;
        std::memcpy(stageMap, map, sizeof map);
        player = hero;
        ::spawnTick = spawnTick;
        ::lives = lives;
        ::playStatus = playStatus;
        ::stateFrames = stateFrames;
        ::prizeTaken = prizeTaken;
    }
};

// Puts the generator where it stands after the monsters that `tick` playing frames added.
inline void RestoreGenerator(std::int32_t tick) {
    RandSeed(StageSeed(stage));
    const std::int32_t monsters = tick >= 2 ? (tick - 2) / 9 + 1 : 0;
    for (std::int32_t i = 0; i < 2 * monsters; ++i) {
        RandNext();
    }
}

// Steps from every cell to (tx, ty): a floor or the goal costs 1, a block 2 (break, then
// step); walls and barriers cannot be crossed.
inline void DistancesTo(std::int32_t tx, std::int32_t ty, std::int32_t (&dist)[MapRows][MapColumns]) {
    constexpr std::int32_t far = 1 << 20;
    for (auto& row : dist) {
        std::fill(std::begin(row), std::end(row), far);
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> buckets[3];
    std::int32_t current = 0;
    dist[ty][tx] = 0;
    buckets[0].push_back({tx, ty});
    std::size_t pending = 1;
    while (pending > 0) {
        auto& bucket = buckets[current % 3];
        if (bucket.empty()) {
            ++current;
            continue;
        }
        const auto [x, y] = bucket.back();
        bucket.pop_back();
        --pending;
        if (dist[y][x] != current) {
            continue;
        }
        // Moving from a neighbour onto (x, y) costs what (x, y) costs to enter.
        const CMapCell& here = stageMap[y][x];
        const std::int32_t enter = here.kind == cellBlock ? 2 : 1;
        if (here.kind == cellWall || here.kind == cellBarrier) {
            continue;
        }
        const std::int32_t next = current + enter;
        const std::int32_t steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& step : steps) {
            const std::int32_t nx = x + step[0];
            const std::int32_t ny = y + step[1];
            if (IsInsideMap(nx, ny) == 0 || dist[ny][nx] <= next) {
                continue;
            }
            dist[ny][nx] = next;
            buckets[next % 3].push_back({nx, ny});
            ++pending;
        }
    }
}

// Lower is better: how far the character still is from taking the prize and then the goal.
inline std::int64_t Score() {
    std::int32_t tx = -1;
    std::int32_t ty = -1;
    if (prizeTaken == 0) {
        for (const CGameObj* o = objects.GetHead(); o != nullptr; o = o->next) {
            if (o->alive != 0 && o->kind == kindPrize) {
                tx = o->tileX;
                ty = o->tileY;
            }
        }
        for (std::int32_t y = 0; y < MapRows && tx < 0; ++y) {
            for (std::int32_t x = 0; x < MapColumns; ++x) {
                if (stageMap[y][x].hasPrize != 0) {
                    tx = x;
                    ty = y;
                }
            }
        }
        if (tx < 0) {
            return 1 << 30;  // the prize is lost for this attempt
        }
    } else {
        for (std::int32_t y = 0; y < MapRows; ++y) {
            for (std::int32_t x = 0; x < MapColumns; ++x) {
                if (stageMap[y][x].kind == cellGoal) {
                    tx = x;
                    ty = y;
                }
            }
        }
    }
    std::int32_t dist[MapRows][MapColumns];
    DistancesTo(tx, ty, dist);
    return (prizeTaken == 0 ? 100000 : 0) + dist[player.tileY][player.tileX];
}

inline std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

// Two states with equal keys play on identically.
inline std::uint64_t StateKey(Action held) {
    std::uint64_t h = 1469598103934665603ull;
    h = Mix(h, static_cast<std::uint64_t>(player.tileX * 32 + player.tileY));
    h = Mix(h, static_cast<std::uint64_t>(held + 1));
    h = Mix(h, static_cast<std::uint64_t>(std::min(player.holdCount, 5)));
    h = Mix(h, prizeTaken);
    for (const auto& row : stageMap) {
        for (const CMapCell& cell : row) {
            h = Mix(h, static_cast<std::uint64_t>(cell.kind * 2 + cell.hasPrize));
        }
    }
    for (const CGameObj* o = objects.GetHead(); o != nullptr; o = o->next) {
        if (o->alive != 0) {
            h = Mix(h, static_cast<std::uint64_t>((o->tileX + 2) * 64 + (o->tileY + 2)));
            h = Mix(h, static_cast<std::uint64_t>(o->aux * 8 + o->kind));
        }
    }
    return h;
}

struct Route {
    bool found = false;
    std::vector<Action> held;  // one entry a playing frame, the last one reaching the goal
};

struct SearchLimits {
    std::size_t beamWidth = 160;
    std::int32_t maxFrames = 1500;
};

// Begins `stage` as a new game or a cleared stage does: StartStage, then the seed.
inline void BeginStage(std::int32_t n) {
    stage = n;
    StartStage();
    playStatus = PlayPlaying;
    RandSeed(StageSeed(stage));
}

// Searches from the start of stage n for a route through the prize to the goal.
inline Route Solve(std::int32_t n, SearchLimits limits = {}) {
    BeginStage(n);
    lives = 2;
    struct Node {
        GameState state;
        std::int32_t parent;
        Action action;
        std::int64_t score;
    };
    std::vector<std::vector<std::pair<std::int32_t, Action>>> history;  // per frame: parent, action
    std::vector<Node> beam(1);
    beam[0].state.Save(HoldNothing);
    beam[0].parent = -1;
    beam[0].action = HoldNothing;

    for (std::int32_t frame = 0; frame < limits.maxFrames; ++frame) {
        std::vector<Node> next;
        std::unordered_set<std::uint64_t> seen;
        const std::int32_t tick = beam.front().state.spawnTick;
        const bool spawnsNow = (tick + 1) % 9 == 2;
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(beam.size()); ++i) {
            for (const Action action : AllActions) {
                beam[static_cast<std::size_t>(i)].state.Restore();
                if (spawnsNow) {
                    RestoreGenerator(tick);
                }
                ApplyHeld(beam[static_cast<std::size_t>(i)].state.held, action);
                UpdateStage();
                if (playStatus == PlayDead) {
                    continue;
                }
                if (playStatus == PlayCleared) {
                    if (prizeTaken == 0) {
                        continue;  // the goal without the prize ends the attempt with no trophy
                    }
                    Route route;
                    route.found = true;
                    route.held.push_back(action);
                    std::int32_t parent = i;
                    for (std::int32_t f = frame - 1; f >= 0; --f) {
                        const auto& [grandParent, parentAction] =
                            history[static_cast<std::size_t>(f)][static_cast<std::size_t>(parent)];
                        route.held.push_back(parentAction);
                        parent = grandParent;
                    }
                    std::reverse(route.held.begin(), route.held.end());
                    return route;
                }
                if (!seen.insert(StateKey(action)).second) {
                    continue;
                }
                Node node;
                node.state.Save(action);
                node.parent = i;
                node.action = action;
                node.score = Score();
                next.push_back(std::move(node));
            }
        }
        if (next.empty()) {
            break;
        }
        std::stable_sort(next.begin(), next.end(), [](const Node& a, const Node& b) { return a.score < b.score; });
        if (next.size() > limits.beamWidth) {
            next.resize(limits.beamWidth);
        }
        std::vector<std::pair<std::int32_t, Action>> links;
        links.reserve(next.size());
        for (const Node& node : next) {
            links.emplace_back(node.parent, node.action);
        }
        history.push_back(std::move(links));
        beam = std::move(next);
    }
    return {};
}

// Plays a route from the start of stage n; true when its last frame clears the stage
// and no earlier frame ends the attempt.
inline bool Replay(std::int32_t n, const std::vector<Action>& route) {
    BeginStage(n);
    Action before = HoldNothing;
    for (std::size_t f = 0; f < route.size(); ++f) {
        ApplyHeld(before, route[f]);
        before = route[f];
        UpdateStage();
        const bool last = f + 1 == route.size();
        if (playStatus != (last ? PlayCleared : PlayPlaying)) {
            return false;
        }
    }
    return true;
}

// The input script lines that play the route from main-loop pass `firstPass` on: a line
// wherever the held key changes. The last key stays held until the script's next line.
inline std::string ScriptLines(const std::vector<Action>& route, std::int64_t firstPass) {
    std::string out;
    Action before = 127;  // no action: the first frame always gets its line
    for (std::size_t f = 0; f < route.size(); ++f) {
        if (route[f] != before) {
            out += std::to_string(firstPass + static_cast<std::int64_t>(f));
            if (route[f] != HoldNothing) {
                out += ' ';
                out += ActionKeyName(route[f]);
            }
            out += '\n';
            before = route[f];
        }
    }
    return out;
}

}  // namespace stage_solver
