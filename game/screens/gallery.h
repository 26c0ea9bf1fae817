// The exhibition room: the seven trophies in a row, the one under the cursor described.
#pragma once

#include <cstdint>

extern std::int32_t galleryCursor;  // the selected trophy, 0 to 6

void UpdateGallery();
void DrawGallery();
