// Stage play driven frame by frame with the key records set as the sampling would set them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/app/scene.h"
#include "game/base/game_state.h"
#include "game/base/keys.h"
#include "game/base/message_log.h"
#include "game/base/trophies.h"
#include "game/screens/stage_play.h"
#include "game/world/objects.h"
#include "game/world/play_session.h"
#include "game/world/stage_map.h"
#include "random/sfmt.h"

namespace stage_test {

// Sets records as a frame's sampling would with exactly these records held.
inline void HoldKeys(std::initializer_list<int> held) {
    for (int record = 0; record < KeyRecordCount; ++record) {
        const bool down = std::find(held.begin(), held.end(), record) != held.end();
        CKeyState& key = keys[record];
        key.pressed = static_cast<std::uint8_t>(down && key.wasDown == 0);
        key.released = static_cast<std::uint8_t>(!down && key.wasDown != 0);
        key.down = static_cast<std::uint8_t>(down);
        key.wasDown = key.down;
    }
}

inline void ReleaseAllKeys() { std::memset(keys, 0, sizeof(CKeyState) * KeyRecordCount); }

// A new game on stage n as the title menu begins one.
inline void BeginGame(std::int32_t n, std::int32_t startLives = 2) {
    ReleaseAllKeys();
    ClearMessages();
    std::memset(trophies, 0, sizeof(std::int32_t) * TrophyCount);
    lives = startLives;
    stage = n;
    missed = 0;
    StartStage();
    gameState = StateStagePlay;
    playStatus = PlayPlaying;
    RandSeed(StageSeed(stage));
}

// The texts in the message log, oldest first.
inline std::vector<std::string> LoggedTexts() {
    std::vector<const CMessage*> used;
    for (const CMessage& slot : messages) {
        if (slot.used != 0) {
            used.push_back(&slot);
        }
    }
    std::sort(used.begin(), used.end(), [](const CMessage* a, const CMessage* b) { return a->y < b->y; });
    std::vector<std::string> texts;
    for (const CMessage* slot : used) {
        texts.emplace_back(slot->text);
    }
    return texts;
}

}  // namespace stage_test
