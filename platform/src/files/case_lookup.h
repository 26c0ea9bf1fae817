// Names as Windows compares them, equal but for ASCII letter case, and the lookup of such a
// name among a folder's entries.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
// The entry of a folder (by its path, "" for the current one, or held open) that equals
// `name` but for ASCII letter case; nothing when there is none or the folder cannot be read.
std::optional<std::string> FindIgnoringCase(const std::string& directory, std::string_view name);
std::optional<std::string> FindIgnoringCase(int directory, std::string_view name);

}  // namespace platform
