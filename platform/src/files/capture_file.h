// The file that a headless capture (a picture, the sound) writes, and what it takes to
// remove it again should the capture fail. Only a file that this run created itself is
// ever removed, found by its name in the folder it was created in and only while that
// name still leads to the very same file. A name that was there before (the player's
// file, a link to one, a second link of one) is written to as asked but left in place.
// Only a regular file takes a capture: a pipe, a device, a socket or a folder at the name
// is refused as it is found, and opening never waits.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "files/descriptor.h"

namespace platform {

// What the line about a failed capture ends with when a cut-off file stays behind.
inline constexpr const char* CaptureLeftIncomplete = "; it is left there incomplete";

class CaptureFile {
public:
    // The file at `path`, opened for writing from its start; nullopt when it cannot be,
    // with `why` saying so in a few words.
    static std::optional<CaptureFile> Open(const std::filesystem::path& path, const char*& why);

    // Writes at the file's position, or at the offset `at` when one is given.
    bool Write(const void* data, std::size_t size, std::optional<off_t> at = std::nullopt);
    // false when the close reported an error (a write that the disk refused late).
    bool Close() { return fd_.Close(); }
    bool IsOpen() const { return fd_.valid(); }

    // After a failure: closes the file and removes it where it is ours. true when a
    // cut-off file is left behind, which the failure's line should say.
    bool Discard();

private:
    CaptureFile() = default;

    Descriptor fd_;
    Descriptor folder_;  // open only for a file this run created
    std::string name_;   // its name in that folder
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace platform
