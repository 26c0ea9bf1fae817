// What the process's end and a signal handler may use to report without memory: the fixed
// description of an errno value, and pieces written to stderr in one call, so that a line
// stays whole.
#pragma once

#include <initializer_list>
#include <string_view>

namespace platform {

const char* ErrorDescription(int error) noexcept;
void WriteToStderr(std::initializer_list<std::string_view> pieces) noexcept;

}  // namespace platform
