// The title screen and its menu: a new game, the exhibition room, quitting, and the
// hidden way into the ring toss.
#pragma once

inline constexpr int MenuItemCount = 3;

extern int menuCursor;
extern const char* const menuItems[MenuItemCount];

// One frame of the title. Returns false when the player chose to quit: that frame ends
// without the common tail of the scene's update.
bool UpdateTitle();
void DrawTitle();
