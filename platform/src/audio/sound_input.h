// Where a decoder reads its sound file from: bytes in memory, or a data file read a piece
// at a time. Read and positioned as the decoders' reader callbacks expect of a stdio stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>

namespace platform::audio {

class SoundInput {
public:
    explicit SoundInput(std::uint64_t size) : size_(size) {}
    virtual ~SoundInput() = default;
    SoundInput(const SoundInput&) = delete;
    SoundInput& operator=(const SoundInput&) = delete;

    std::uint64_t Size() const { return size_; }
    std::uint64_t Position() const { return position_; }
    std::uint64_t Remaining() const { return size_ - position_; }

    // Copies up to `count` bytes from the position on and moves past them; returns how
    // many there were. Fewer than asked before the end means the file could not be read.
    std::size_t Read(void* destination, std::size_t count) {
        const std::size_t wanted = count < Remaining() ? count : static_cast<std::size_t>(Remaining());
        const std::size_t got = wanted > 0 ? ReadAt(position_, destination, wanted) : 0;
        position_ += got;
        return got;
    }

    // SEEK_SET, SEEK_CUR or SEEK_END; false, leaving the position, for a target outside
    // the file.
    bool Seek(std::int64_t offset, int origin) {
        std::int64_t base = 0;
        if (origin == SEEK_CUR) {
            base = static_cast<std::int64_t>(position_);
        } else if (origin == SEEK_END) {
            base = static_cast<std::int64_t>(size_);
        } else if (origin != SEEK_SET) {
            return false;
        }
        const auto size = static_cast<std::int64_t>(size_);
        if (offset < -base || offset > size - base) {
            return false;
        }
        position_ = static_cast<std::uint64_t>(base + offset);
        return true;
    }

private:
    // `count` bytes at `offset`, all within the file; returns how many could be read.
    virtual std::size_t ReadAt(std::uint64_t offset, void* destination, std::size_t count) = 0;

    std::uint64_t size_;
    std::uint64_t position_ = 0;
};

class MemoryInput final : public SoundInput {
public:
    explicit MemoryInput(std::span<const std::uint8_t> bytes) : SoundInput(bytes.size()), bytes_(bytes) {}

private:
    std::size_t ReadAt(std::uint64_t offset, void* destination, std::size_t count) override {
        std::memcpy(destination, bytes_.data() + offset, count);
        return count;
    }

    std::span<const std::uint8_t> bytes_;
};

}  // namespace platform::audio
