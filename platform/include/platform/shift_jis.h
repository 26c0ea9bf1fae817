#pragma once
// The one definition of Shift-JIS (CP932) double-byte characters that the game, the kit and
// the archive reader share: texts are cut, paths split and names keyed by the same rule.

// A byte that starts a double-byte character; the byte after it belongs to that character,
// so it is never a separator or a character of its own.
constexpr bool IsShiftJisLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
