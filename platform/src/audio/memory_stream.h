// A sound file held in memory, read and positioned as the decoders' reader callbacks
// expect of a stdio stream.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>

namespace platform::audio {

struct MemoryStream {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;

    std::size_t Remaining() const { return bytes.size() - position; }

    // Copies up to `count` bytes; returns how many there were.
    std::size_t Read(void* destination, std::size_t count) {
        const std::size_t n = std::min(count, Remaining());
        if (n > 0) {
            std::memcpy(destination, bytes.data() + position, n);
        }
        position += n;
        return n;
    }

    // SEEK_SET, SEEK_CUR or SEEK_END; false, leaving the position, for a target outside
    // the file.
    bool Seek(std::int64_t offset, int origin) {
        std::int64_t base = 0;
        if (origin == SEEK_CUR) {
            base = static_cast<std::int64_t>(position);
        } else if (origin == SEEK_END) {
            base = static_cast<std::int64_t>(bytes.size());
        } else if (origin != SEEK_SET) {
            return false;
        }
        const std::int64_t size = static_cast<std::int64_t>(bytes.size());
        if (offset < -base || offset > size - base) {
            return false;
        }
        position = static_cast<std::size_t>(base + offset);
        return true;
    }
};

}  // namespace platform::audio
