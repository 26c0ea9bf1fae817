/*
 * Converts text between Shift-JIS (CP932) and UTF-8 through iconv. Input with no byte at or above
 * 0x80 is returned unchanged without opening a converter, since ASCII is the same in both
 * encodings. Convert enlarges its output buffer whenever iconv reports it full. It gives
 * std::nullopt when the converter cannot be opened or the input holds an invalid or truncated
 * sequence.
 */
#include <iconv.h>

#include <cerrno>
#include <memory>

#include "text/text.h"

namespace platform {
namespace {

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

std::optional<std::string> Convert(const char* to, const char* from, std::string_view input) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    // Closes the converter on every return path, including the std::nullopt ones.
    std::unique_ptr<void, IconvCloser> guard(cd);

    std::string output;
    output.resize(input.size() * 2 + 8);  // CP932 -> UTF-8 grows by at most 3/2
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    std::size_t written = 0;
    while (inLeft > 0) {
        // Recomputed on each pass because the resize below can move the buffer.
        char* out = output.data() + written;
        std::size_t outLeft = output.size() - written;
        const std::size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
        // iconv shrinks outLeft as it writes, so the bytes written so far are the buffer size
        // minus what is left.
        written = output.size() - outLeft;
        if (result != static_cast<std::size_t>(-1)) {
            continue;
        }
        if (errno != E2BIG) {
            return std::nullopt;  // an invalid or incomplete sequence
        }
        // E2BIG means only that the buffer is full; doubling it and looping resumes where iconv
        // stopped.
        output.resize(output.size() * 2);
    }
    output.resize(written);
    return output;
}

bool IsAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::string> SjisToUtf8(std::string_view sjis) {
    if (IsAscii(sjis)) {
        return std::string(sjis);
    }
    return Convert("UTF-8", "CP932", sjis);
}

std::optional<std::string> Utf8ToSjis(std::string_view utf8) {
    if (IsAscii(utf8)) {
        return std::string(utf8);
    }
    return Convert("CP932", "UTF-8", utf8);
}

}  // namespace platform
