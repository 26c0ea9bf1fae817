// What a Vorbis setup header makes the library allocate. The library unpacks the codebooks
// that the header describes into tables of its own, without checking those allocations,
// and a header of a few bytes may describe codebooks of gigabytes: it is read here first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace platform::audio {

// The memory of the setup header's codebooks once the library has unpacked them, in bytes,
// counted generously; nothing when the packet is no setup header that the library reads.
std::optional<std::uint64_t> VorbisCodebookBytes(std::span<const std::uint8_t> setup);

}  // namespace platform::audio
