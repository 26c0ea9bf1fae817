#include "files/capture_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cstdlib>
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
        {"a new file moved away and the player's put at its name",
         nothing,
         [](const ScratchDir& d) {
             fs::rename(d.path() / "capture", d.path() / "moved");
             d.Write("capture", "mine");
         },
         true,
         {"capture", "moved"}},
        // Followed, the link would lead to the very file the run created: the name itself
        // is the player's link, and the file behind it is cut off.
        {"a new file moved away and a link to it put at its name",
         nothing,
         [](const ScratchDir& d) {
             fs::rename(d.path() / "capture", d.path() / "moved");
             fs::create_symlink("moved", d.path() / "capture");
         },
         true,
         {"capture", "moved"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        c.before(scratch);
        const char* why = nullptr;
        std::optional<platform::CaptureFile> file = platform::CaptureFile::Open(scratch.path() / "capture", why);
        ASSERT_TRUE(file.has_value()) << why;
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

// Only a regular file takes a capture. Anything else at the name is refused as found and
// never opened for writing, which could wait for good (a pipe without a reader), end a
// reader's wait (a pipe with one) or act on a device; it stays as it was.
TEST(CaptureFile, RefusesAnythingButARegularFileWithoutOpeningIt) {
    ScratchDir scratch;
    const fs::path pipe = scratch.path() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const platform::Descriptor reader(::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(reader.valid());
    fs::create_symlink(pipe, scratch.path() / "link-to-pipe");
    fs::create_symlink("/dev/null", scratch.path() / "link-to-device");
    fs::create_directory(scratch.path() / "folder");
    const platform::Descriptor socketFile(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (scratch.path() / "socket").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(socketFile.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const platform::Descriptor terminal(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(terminal.valid());
    ASSERT_EQ(::grantpt(terminal.get()), 0);
    ASSERT_EQ(::unlockpt(terminal.get()), 0);

    const fs::path refused[] = {pipe,
                                scratch.path() / "link-to-pipe",
                                "/dev/null",
                                scratch.path() / "link-to-device",
                                ::ptsname(terminal.get()),
                                scratch.path() / "socket",
                                scratch.path() / "folder"};
    for (const fs::path& path : refused) {
        SCOPED_TRACE(path.string());
        const fs::file_type before = fs::symlink_status(path).type();
        const char* why = nullptr;
        EXPECT_FALSE(platform::CaptureFile::Open(path, why).has_value());
        EXPECT_STREQ(why, "not a regular file");
        EXPECT_EQ(fs::symlink_status(path).type(), before);
    }
    // A writer that came and went would show as a hang-up to the reader.
    pollfd waiting{reader.get(), POLLIN, 0};
    EXPECT_EQ(::poll(&waiting, 1, 0), 0) << "revents " << waiting.revents;
}

}  // namespace
