/*
 * Manages a fixed array of object records plus a singly linked chain of the records in use, newest
 * first. Add takes the first slot whose used flag is 0, zero-fills it and links it at the head.
 * ForEachLive visits only the records still alive. PurgeDead unlinks the records whose alive flag
 * was cleared and marks their slots free. FindObjectAt walks the same chain of the global pool.
 */
#include "game/world/objects.h"

#include <cstring>

CObjList::CObjList() : capacity(SlotCount), head(nullptr) { std::memset(slots, 0, sizeof slots); }

void CObjList::Clear() {
    head = nullptr;
    std::memset(slots, 0, sizeof slots);
}

CGameObj* CObjList::FindFree() {
    for (std::int32_t i = 0; i < capacity; ++i) {
        if (slots[i].used == 0) {
            // The slot is zeroed here, so a reused slot carries nothing over from its last
            // occupant.
            std::memset(&slots[i], 0, sizeof slots[i]);
            return &slots[i];
        }
    }
    return nullptr;
}

CGameObj* CObjList::Add() {
    CGameObj* record = FindFree();
    if (record == nullptr) {
        return nullptr;
    }
    record->used = 1;
    record->alive = 1;
    record->next = head;
    head = record;
    return record;
}

void CObjList::ForEachLive(void (*visit)(CGameObj*)) {
    CGameObj* current = head;
    while (current != nullptr) {
        if (current->alive != 0) {
            visit(current);
        }
        // Read only now: the visit may have changed the record.
        current = current->next;
    }
}

void CObjList::PurgeDead() {
    CGameObj* lastKept = nullptr;
    CGameObj* current = head;
    while (current != nullptr) {
        // next is saved before the record can be unlinked.
        CGameObj* following = current->next;
        if (current->alive == 0) {
            if (lastKept != nullptr) {
                lastKept->next = following;
            } else {
                head = following;
            }
            // The slot is freed here and not when alive drops, so FindFree cannot hand out a dead
            // record that is still on the chain.
            current->used = 0;
        } else {
            lastKept = current;
        }
        current = following;
    }
}

CGameObj* CObjList::GetHead() { return head; }

CGameObj* FindObjectAt(std::int32_t column, std::int32_t row) {
    for (CGameObj* o = objects.GetHead(); o != nullptr; o = o->next) {
        if (o->alive != 0 && o->tileX == column && o->tileY == row) {
            return o;
        }
    }
    return nullptr;
}

CObjList InitObjects() { return CObjList(); }

// Constructed in place by InitObjects before the entry function runs.
CObjList objects = InitObjects();
CGameObj player;
