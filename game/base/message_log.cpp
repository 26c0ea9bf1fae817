/*
 * Keeps a fixed pool of log lines: AddMessage takes a free slot, first pushing live lines up so
 * the lowest sits at 147, and starts the new one at 160. UpdateMessages ages and frees slots, then
 * raises all live lines; DrawMessages outlines each in black before its colour.
 */
#include "game/base/message_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "game/base/text.h"

CMessage messages[MessageSlotCount];

CMessage* AllocMessage() {
    for (CMessage& slot : messages) {
        if (slot.used == 0) {
            std::memset(&slot, 0, sizeof slot);
            return &slot;
        }
    }
    return nullptr;
}

// Returns 0 when no slot is live, which never triggers a scroll.
double GetLowestMessageY() {
    double lowest = 0.0;
    for (const CMessage& slot : messages) {
        if (slot.used != 0 && slot.y > lowest) lowest = slot.y;
    }
    return lowest;
}

void ScrollMessages(double distance) {
    for (CMessage& slot : messages) {
        if (slot.used != 0) slot.y -= distance;
    }
}

void ClearMessages() { std::memset(messages, 0, sizeof messages); }

void AddMessage(int color, const char* text) {
    const double lowest = GetLowestMessageY();
    CMessage* slot = AllocMessage();
    // With all 32 slots used the message is dropped and nothing scrolls.
    if (slot == nullptr) return;
    // A lone line at 160 is raised by 13 to 147.
    if (lowest > MessagePushUpLine) ScrollMessages(lowest - MessagePushUpLine);
    // An over-long text is cut on a character boundary, so no half character reaches the font.
    const int length = ShiftJisPrefixLength(text, MessageTextBytes - 1);
    std::memcpy(slot->text, text, static_cast<std::size_t>(length));
    slot->text[length] = '\0';
    slot->used = 1;
    slot->color = color;
    slot->y = MessageStartY;
}

void LogMessage(const char* text) { AddMessage(TextWhite, text); }

void LogMessageF(const char* format, ...) {
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    // Text past 1023 bytes is cut here, before AddMessage's own limit.
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    AddMessage(TextWhite, buffer);
}

void UpdateMessages() {
    for (CMessage& slot : messages) {
        if (slot.used == 0) continue;
        slot.age += 1;
        // A slot is freed on its 251st update, or sooner once above -32.
        if (slot.age > MessageMaxAge) {
            slot.used = 0;
        } else if (slot.y < MessageTopLimit) {
            slot.used = 0;
        }
    }
    ScrollMessages(MessageRisePerUpdate);
}

void DrawMessages() {
    struct Offset {
        int dx;
        int dy;
    };
    static constexpr Offset outline[] = {{-1, 0}, {+1, 0}, {0, -1}, {0, +1}};
    // All outlines go first, so no black copy covers another message's coloured text.
    for (const Offset& offset : outline) {
        for (const CMessage& slot : messages) {
            if (slot.used == 0) continue;
            SelectTextColor(TextBlack);
            DrawTextCentered(MessageCentreX + offset.dx, static_cast<int>(slot.y + offset.dy), slot.text);
        }
    }
    for (const CMessage& slot : messages) {
        if (slot.used == 0) continue;
        SelectTextColor(slot.color);
        DrawTextCentered(MessageCentreX, static_cast<int>(slot.y), slot.text);
    }
}
