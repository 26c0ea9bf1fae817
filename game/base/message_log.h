// The scrolling message log: up to 32 one-line messages centred on the screen that rise
// half a pixel a frame and vanish after 250 frames.
#pragma once

struct CMessage {
    int used;
    int color;
    int age;
    char text[260];
    double y;
};

inline constexpr int MessageSlotCount = 32;
inline constexpr int MessageTextBytes = 260;  // 259 bytes of text and the terminating zero
inline constexpr double MessageStartY = 160.0;
inline constexpr double MessagePushUpLine = 147.0;
inline constexpr int MessageCentreX = 160;
inline constexpr double MessageRisePerUpdate = 0.5;
inline constexpr int MessageMaxAge = 250;
inline constexpr double MessageTopLimit = -32.0;

extern CMessage messages[MessageSlotCount];

CMessage* AllocMessage();  // null when all slots are in use
double GetLowestMessageY();
void ScrollMessages(double distance);
void ClearMessages();
// Copies at most 259 bytes of text, never splitting a double-byte character.
void AddMessage(int color, const char* text);
void LogMessage(const char* text);
void LogMessageF(const char* format, ...) __attribute__((format(printf, 1, 2)));
void UpdateMessages();
void DrawMessages();
