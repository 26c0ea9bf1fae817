// Text: the game's Shift-JIS strings drawn with FreeType in the chosen face and size, and
// the conversions between Shift-JIS and the UTF-8 that the host speaks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/shift_jis.h"

namespace platform {

// Shift-JIS (CP932) <-> UTF-8. std::nullopt when the bytes do not convert (encoding.cpp).
std::optional<std::string> SjisToUtf8(std::string_view sjis);
std::optional<std::string> Utf8ToSjis(std::string_view utf8);

void ShutdownText();

}  // namespace platform
