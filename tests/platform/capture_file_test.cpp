#include "files/capture_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// A capture that fails is discarded: removed only where the run created the file and still
// finds it at its name; anything else stays, and a regular file that stays is cut off.
TEST(CaptureFile, AFailedCaptureRemovesOnlyTheFileThatTheRunCreated) {
    struct Case {
        const char* what;
        std::function<void(const ScratchDir&)> before;  // at the name before the capture opens
        std::function<void(const ScratchDir&)> during;  // while it is written
        bool leftIncomplete;
        std::vector<const char*> kept;  // names that must survive the failure
    };
    const auto nothing = [](const ScratchDir&) {};
    const Case cases[] = {
        {"a new file", nothing, nothing, false, {}},
        {"the player's file", [](const ScratchDir& d) { d.Write("capture", "mine"); }, nothing, true, {"capture"}},
        {"a symbolic link to the player's file",
         [](const ScratchDir& d) { fs::create_symlink(d.Write("mine", "mine").filename(), d.path() / "capture"); },
         nothing,
         true,
         {"capture", "mine"}},
        {"a second hard link of the player's file",
         [](const ScratchDir& d) { fs::create_hard_link(d.Write("mine", "mine"), d.path() / "capture"); },
         nothing,
         true,
         {"capture", "mine"}},
        {"a link to a device",
         [](const ScratchDir& d) { fs::create_symlink("/dev/null", d.path() / "capture"); },
         nothing,
         false,
         {"capture"}},
        {"a new file moved away and the player's put at its name",
         nothing,
         [](const ScratchDir& d) {
             fs::rename(d.path() / "capture", d.path() / "moved");
             d.Write("capture", "mine");
         },
         true,
         {"capture", "moved"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        c.before(scratch);
        std::optional<platform::CaptureFile> file = platform::CaptureFile::Open(scratch.path() / "capture");
        ASSERT_TRUE(file.has_value());
        ASSERT_TRUE(file->Write("cut", 3));
        c.during(scratch);
        EXPECT_EQ(file->Discard(), c.leftIncomplete);
        EXPECT_FALSE(file->IsOpen());
        std::vector<std::string> left;
        for (const fs::directory_entry& entry : fs::directory_iterator(scratch.path())) {
            left.push_back(entry.path().filename().string());
        }
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, std::vector<std::string>(c.kept.begin(), c.kept.end()));
    }
}

}  // namespace
