/*
 * Exercises the global pool `objects` of 512 game records. Add takes the lowest free slot,
 * zero-fills it and links it at the head of a singly linked chain, so the chain runs newest first.
 * A record whose alive flag is cleared stays chained and keeps its slot until PurgeDead unlinks it
 * and frees the slot. Until then, ForEachLive and FindObjectAt skip it. Each test starts and ends
 * with Clear, and the helpers below collect the visit order from a free function into the shared
 * `visited` list.
 */
#include "game/world/objects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Filled by the visitor functions: ForEachLive is handed a free function, which has no other way
// to report what it saw.
std::vector<CGameObj*> visited;

void Remember(CGameObj* o) { visited.push_back(o); }

// The live records in the order ForEachLive visits them; the list is cleared first so that
// successive calls don't pile up.
std::vector<CGameObj*> LiveInOrder() {
    visited.clear();
    objects.ForEachLive(Remember);
    return visited;
}

// Follows the raw next links from the head, dead records included, so it shows what PurgeDead has
// or has not unlinked.
std::vector<CGameObj*> Chain() {
    std::vector<CGameObj*> chain;
    for (CGameObj* o = objects.GetHead(); o != nullptr; o = o->next) {
        chain.push_back(o);
    }
    return chain;
}

// Byte-wise comparison with an all-zero record, so padding and the next pointer count as well as
// the named fields.
bool IsZero(const CGameObj& o) {
    CGameObj zero;
    std::memset(&zero, 0, sizeof zero);
    return std::memcmp(&o, &zero, sizeof zero) == 0;
}

// Takes a slot and places it on a tile; a full pool's nullptr is passed through so tests can
// assert on it.
CGameObj* AddAt(std::int32_t column, std::int32_t row) {
    CGameObj* o = objects.Add();
    if (o != nullptr) {
        o->tileX = column;
        o->tileY = row;
    }
    return o;
}

class ObjectPool : public ::testing::Test {
protected:
    // Cleared before and after, because the pool is a global shared by every test.
    void SetUp() override { objects.Clear(); }
    void TearDown() override { objects.Clear(); }
};

TEST_F(ObjectPool, StartsEmptyBeforeAnyClear) {
    // The pool must be usable before the entry function: built by the static initialiser.
    const CObjList fresh = InitObjects();
    EXPECT_EQ(fresh.capacity, 512);
    EXPECT_EQ(fresh.head, nullptr);
    for (const CGameObj& slot : fresh.slots) {
        ASSERT_TRUE(IsZero(slot));
    }
}

TEST_F(ObjectPool, EmptyPoolFindsAndVisitsNothing) {
    EXPECT_TRUE(LiveInOrder().empty());
    EXPECT_EQ(FindObjectAt(0, 0), nullptr);
    EXPECT_EQ(objects.GetHead(), nullptr);
    objects.PurgeDead();
    EXPECT_EQ(objects.GetHead(), nullptr);
}

TEST_F(ObjectPool, AddTakesLowestSlotZeroedAndChainsNewestFirst) {
    // Leave rubbish in a slot to show that taking it zero-fills it.
    objects.slots[1].tileX = 77;
    objects.slots[1].vx = 3.5;
    // A stale link that Add must replace with the previous head.
    objects.slots[1].next = &objects.slots[9];

    CGameObj* first = objects.Add();
    CGameObj* second = objects.Add();
    CGameObj* third = objects.Add();
    ASSERT_EQ(first, &objects.slots[0]);
    ASSERT_EQ(second, &objects.slots[1]);
    ASSERT_EQ(third, &objects.slots[2]);

    EXPECT_EQ(second->used, 1);
    EXPECT_EQ(second->alive, 1);
    EXPECT_EQ(second->next, first);
    CGameObj expected;
    std::memset(&expected, 0, sizeof expected);
    expected.used = 1;
    expected.alive = 1;
    expected.next = first;
    // The whole record must match, not just the named fields: zero everywhere except used, alive
    // and the link to the previous head.
    EXPECT_EQ(std::memcmp(second, &expected, sizeof expected), 0);

    EXPECT_EQ(LiveInOrder(), (std::vector<CGameObj*>{third, second, first}));
}

TEST_F(ObjectPool, DeadRecordIsSkippedUntilPurgedThenItsSlotIsReused) {
    CGameObj* first = AddAt(1, 1);
    CGameObj* second = AddAt(2, 2);
    CGameObj* third = AddAt(3, 3);
    // Only alive is cleared; used stays 1, so the slot is still taken.
    second->alive = 0;

    EXPECT_EQ(LiveInOrder(), (std::vector<CGameObj*>{third, first}));
    EXPECT_EQ(FindObjectAt(2, 2), nullptr);
    EXPECT_EQ(Chain().size(), 3u) << "a dead record stays chained until the purge";

    objects.PurgeDead();
    EXPECT_EQ(Chain(), (std::vector<CGameObj*>{third, first}));
    EXPECT_EQ(second->used, 0);

    // Slot 1 is the lowest free slot again. It comes back zeroed, although tileX was 2, and it
    // becomes the new head.
    CGameObj* again = objects.Add();
    EXPECT_EQ(again, &objects.slots[1]);
    EXPECT_EQ(again->tileX, 0);
    EXPECT_EQ(Chain(), (std::vector<CGameObj*>{again, third, first}));
}

TEST_F(ObjectPool, PurgeUnlinksHeadTailAndRunsKeepingOrder) {
    std::vector<CGameObj*> added;
    for (int i = 0; i < 6; ++i) {
        added.push_back(AddAt(i, 0));
    }
    // Chain is 5 4 3 2 1 0; kill the head, two neighbours in the middle and the tail.
    for (int i : {5, 3, 2, 0}) {
        added[i]->alive = 0;
    }
    objects.PurgeDead();
    // Survivors keep their relative order, and the last survivor's next becomes nullptr because
    // the old tail was removed.
    EXPECT_EQ(Chain(), (std::vector<CGameObj*>{added[4], added[1]}));
    EXPECT_EQ(added[1]->next, nullptr);
}

TEST_F(ObjectPool, FindObjectAtReturnsNewestLiveOnTheCell) {
    AddAt(4, 5);
    CGameObj* newer = AddAt(4, 5);
    AddAt(5, 4);
    // Two records share (4, 5); the newer one is nearer the head and is found first. Once it dies,
    // the search falls through to the one in slot 0.
    EXPECT_EQ(FindObjectAt(4, 5), newer);
    newer->alive = 0;
    EXPECT_EQ(FindObjectAt(4, 5), &objects.slots[0]);
    EXPECT_EQ(FindObjectAt(4, 4), nullptr);
}

TEST_F(ObjectPool, FullPoolRefusesAndChangesNothingUntilPurged) {
    for (int i = 0; i < 512; ++i) {
        ASSERT_NE(AddAt(i % 20, i / 20), nullptr) << i;
    }
    CGameObj* const headBefore = objects.GetHead();
    EXPECT_EQ(headBefore, &objects.slots[511]);
    // A refused Add leaves the chain untouched: the same head and still 512 records.
    EXPECT_EQ(objects.Add(), nullptr);
    EXPECT_EQ(objects.GetHead(), headBefore);
    EXPECT_EQ(Chain().size(), 512u);

    objects.slots[100].alive = 0;
    EXPECT_EQ(objects.Add(), nullptr) << "a dead record keeps its slot until the purge";
    objects.PurgeDead();
    EXPECT_EQ(objects.Add(), &objects.slots[100]);
}

TEST_F(ObjectPool, ClearFreesEverySlot) {
    for (int i = 0; i < 10; ++i) {
        AddAt(i, i);
    }
    objects.Clear();
    EXPECT_EQ(objects.capacity, 512);
    EXPECT_EQ(objects.GetHead(), nullptr);
    for (const CGameObj& slot : objects.slots) {
        ASSERT_TRUE(IsZero(slot));
    }
    EXPECT_EQ(objects.Add(), &objects.slots[0]);
}

// The visitor may kill the record it is given; the walk must still reach the rest.
void KillVisited(CGameObj* o) {
    visited.push_back(o);
    o->alive = 0;
}

TEST_F(ObjectPool, ForEachLiveToleratesTheVisitorKillingItsRecord) {
    CGameObj* first = AddAt(0, 0);
    CGameObj* second = AddAt(1, 0);
    visited.clear();
    objects.ForEachLive(KillVisited);
    // Each record is visited once, newest first, even though the visitor clears alive on each one
    // before the walk moves on.
    EXPECT_EQ(visited, (std::vector<CGameObj*>{second, first}));
    EXPECT_TRUE(LiveInOrder().empty());
}

}  // namespace
