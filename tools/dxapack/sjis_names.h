// File names on disk are UTF-8; an archive keeps them in Shift-JIS, as the game asks for them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dxapack {

// The Shift-JIS (code page 932) spelling of a UTF-8 name, or nothing when a character
// has no Shift-JIS form.
std::optional<std::string> Utf8ToShiftJis(std::string_view utf8);

}  // namespace dxapack
