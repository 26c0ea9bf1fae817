/*
 * Drives UpdateKeys through the platform inspection hooks and checks the key records it fills.
 * Each Sample call releases every keyboard code, holds the given ones, sets both pads' bits and
 * samples once, so down, pressed, released and wasDown reflect only the change between two
 * samplings. The tables pin which keyboard codes and pad bits feed which of the KeyRecordCount
 * records. The fixture starts the system in a 320x240 mode before each test and releases every
 * input and shuts it down afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "game/base/keys.h"
#include "platform/inspect.h"
#include "platform/kit.h"

namespace {

using platform::inspect::SetJoypadBits;
using platform::inspect::SetKeyDown;

class KeyRecords : public ::testing::Test {
protected:
    void SetUp() override {
        SetScreenMode(320, 240, 16, 60);
        ASSERT_EQ(InitializeSystem(), 0);
        for (CKeyState& key : keys) key = CKeyState{};
    }
    void TearDown() override {
        // Releasing all 256 codes and both pads keeps a held key from leaking into the next test.
        for (int code = 0; code < 256; ++code) SetKeyDown(code, false);
        SetJoypadBits(1, 0);
        SetJoypadBits(2, 0);
        ShutDownSystem();
    }

    // Holds exactly these key codes for one sampling.
    static void Sample(std::initializer_list<int> held, int pad1 = 0, int pad2 = 0) {
        for (int code = 0; code < 256; ++code) SetKeyDown(code, false);
        for (int code : held) SetKeyDown(code, true);
        SetJoypadBits(1, pad1);
        SetJoypadBits(2, pad2);
        UpdateKeys();
    }
};

constexpr int LeftCode = 203;
constexpr int ZCode = 44;
constexpr int SpaceCode = 57;
constexpr int JCode = 36;

TEST_F(KeyRecords, PressedOnlyInTheFirstHeldFrameReleasedInTheFirstFreeOne) {
    struct Step {
        bool held;
        CKeyState expected;
    };
    // Each record lists down, pressed, released and wasDown: pressed only in the first held frame,
    // released only in the first free one, and wasDown matching down after each sampling.
    const std::vector<Step> steps = {
        {true, {1, 1, 0, 1}}, {true, {1, 0, 0, 1}}, {true, {1, 0, 0, 1}}, {false, {0, 0, 1, 0}}, {false, {0, 0, 0, 0}},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].held)
            Sample({LeftCode});
        else
            Sample({});
        const CKeyState& k = keys[KeyLeft];
        EXPECT_EQ(k.down, steps[i].expected.down) << "frame " << i;
        EXPECT_EQ(k.pressed, steps[i].expected.pressed) << "frame " << i;
        EXPECT_EQ(k.released, steps[i].expected.released) << "frame " << i;
        EXPECT_EQ(k.wasDown, steps[i].expected.wasDown) << "frame " << i;
    }
}

TEST_F(KeyRecords, ActionStaysDownWhenSpaceJoinsAHeldZ) {
    Sample({ZCode});
    ASSERT_EQ(keys[KeyAction].pressed, 1);
    // Z and Space both feed the action record, so adding Space while Z is held keeps it down
    // without a new press.
    Sample({ZCode, SpaceCode});
    EXPECT_EQ(keys[KeyAction].down, 1);
    EXPECT_EQ(keys[KeyAction].pressed, 0);
}

TEST_F(KeyRecords, APressBetweenTwoSamplingsIsNotSeen) {
    Sample({});
    // The key goes down and up before UpdateKeys, so the sampling sees it up and the press is
    // lost.
    SetKeyDown(ZCode, true);
    SetKeyDown(ZCode, false);
    UpdateKeys();
    EXPECT_EQ(keys[KeyAction].down, 0);
    EXPECT_EQ(keys[KeyAction].pressed, 0);
}

TEST_F(KeyRecords, KeyboardArrowsFeedTheSpareRecordsButThePadDoesNot) {
    // The left arrow feeds record 0 and spare record 12; the pad's left bit feeds record 0 only.
    Sample({LeftCode});
    EXPECT_EQ(keys[0].down, 1);
    EXPECT_EQ(keys[12].down, 1);
    Sample({}, JoypadLeft);
    EXPECT_EQ(keys[0].down, 1);
    EXPECT_EQ(keys[12].down, 0);
}

TEST_F(KeyRecords, EachKeyboardKeyFeedsExactlyItsRecords) {
    struct Case {
        int code;
        std::vector<int> records;
    };
    // Arrows feed two records each; Escape feeds none.
    const std::vector<Case> cases = {
        {203, {0, 12}}, {205, {1, 13}}, {200, {2, 14}}, {208, {3, 15}},  // arrows
        {44, {4}},      {57, {4}},      {45, {5}},      {46, {6}},       // Z, Space, X, C
        {30, {7}},      {31, {8}},      {32, {9}},      {8, {10}},       // A, S, D, 7
        {9, {11}},      {28, {16}},     {27, {17}},     {2, {18}},       // 8, Return, ], 1
        {3, {19}},      {4, {20}},      {5, {21}},      {6, {22}},       // 2 to 5
        {7, {23}},      {36, {28}},     {1, {}},                         // 6, J, Escape
    };
    for (const Case& c : cases) {
        Sample({c.code});
        for (int record = 0; record < KeyRecordCount; ++record) {
            const bool fed = std::find(c.records.begin(), c.records.end(), record) != c.records.end();
            EXPECT_EQ(keys[record].down, fed ? 1 : 0) << "key code " << c.code << " record " << record;
            EXPECT_EQ(keys[record].pressed, fed ? 1 : 0) << "key code " << c.code << " record " << record;
        }
        // Releasing everything between cases makes the next press fresh.
        Sample({});
    }
}

TEST_F(KeyRecords, JoypadBitsFeedTheirRecords) {
    struct Case {
        int pad;
        int bits;
        int record;
    };
    // Pad 2 records sit 24 above pad 1's: left goes from 0 to 24, down from 3 to 27, bit 0x10 from
    // 4 to 28 and 0x800 from 11 to 35.
    const std::vector<Case> cases = {
        {1, JoypadUp, 2}, {1, JoypadDown, 3},  {1, JoypadLeft, 0},  {1, JoypadRight, 1}, {1, 0x10, 4},   {1, 0x100, 8},
        {1, 0x800, 11},   {2, JoypadLeft, 24}, {2, JoypadDown, 27}, {2, 0x10, 28},       {2, 0x800, 35},
    };
    for (const Case& c : cases) {
        Sample({}, c.pad == 1 ? c.bits : 0, c.pad == 2 ? c.bits : 0);
        for (int record = 0; record < KeyRecordCount; ++record) {
            EXPECT_EQ(keys[record].down, record == c.record ? 1 : 0)
                << "pad " << c.pad << " bits " << c.bits << " record " << record;
        }
    }
}

TEST_F(KeyRecords, WithoutPadsOnlyJFeedsTheSecondPadRecords) {
    // J feeds record 28, the same one pad 2's 0x10 bit feeds.
    Sample({JCode});
    EXPECT_EQ(keys[28].down, 1);
    for (int record = 24; record < KeyRecordCount; ++record) {
        if (record != 28) {
            EXPECT_EQ(keys[record].down, 0) << record;
        }
    }
}

}  // namespace
