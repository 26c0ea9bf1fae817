/*
 * Converts a UTF-8 name to code page 932 through iconv, giving nothing when the converter cannot
 * be opened or any character has no Shift-JIS form.
 */
#include "sjis_names.h"

#include <iconv.h>

#include <memory>
#include <vector>

namespace dxapack {

std::optional<std::string> Utf8ToShiftJis(std::string_view utf8) {
    iconv_t raw = iconv_open("CP932", "UTF-8");
    if (raw == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    const std::unique_ptr<void, int (*)(iconv_t)> converter(raw, iconv_close);
    std::string input(utf8);
    // A UTF-8 character never takes fewer bytes than its code page 932 form, so this buffer cannot
    // run out.
    std::vector<char> output(input.size() * 2 + 4);
    char* in = input.data();
    std::size_t inLeft = input.size();
    char* out = output.data();
    std::size_t outLeft = output.size();
    if (iconv(raw, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
    return std::string(output.data(), out);
}

}  // namespace dxapack
