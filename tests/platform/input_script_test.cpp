/*
 * Tests the headless input script, a text file in which each line gives a pass number and the keys
 * and pad buttons to hold from that pass. Each test writes a script into a scratch folder, points
 * a HeadlessEnvironment at it, starts a KitRun and then steps passes with ProcessMessage, reading
 * keys through IsKeyDown and pads through GetJoypadBits. A bad script must keep the kit from
 * starting and name the file and line, or the path, on stderr. Input that is oversized, holds a
 * NUL byte or never ends is refused once platform::MaxInputScriptBytes is reached.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "backend/headless_config.h"
#include "platform/headless_kit.h"
#include "platform/kit.h"
#include "platform/scratch_dir.h"

namespace {

using ::testing::HasSubstr;

class InputScript : public ::testing::Test {
protected:
    // The fixture's constructor runs before each test body, so this screen mode is already set
    // when any KitRun there starts.
    InputScript() { SetScreenMode(320, 240, 16, 60); }

    // Every call writes to the same name, so a later script replaces the earlier one. The returned
    // path is what HeadlessEnvironment takes.
    std::string WriteScript(std::string_view text) { return scratch.Write("script.txt", text).string(); }

    // The DirectInput codes held after one more ProcessMessage.
    std::vector<int> KeysOfNextPass() {
        EXPECT_EQ(ProcessMessage(), 0);
        std::vector<int> held;
        // Codes are scanned upward from 0, so the list comes out ascending, and every expected
        // vector must be written in that order.
        for (int code = 0; code < 256; ++code) {
            if (IsKeyDown(code) != 0) {
                held.push_back(code);
            }
        }
        return held;
    }

    ScratchDir scratch;
};

TEST_F(InputScript, KeysAreHeldFromTheirPassUntilTheNextLine) {
    HeadlessEnvironment environment(
        WriteScript("# a run\n"
                    "0 Z\n"
                    "\n"
                    "2 LEFT SPACE PAD1_B1 PAD2_UP   # two at once\n"
                    "4\n"
                    "5 PAD1_DOWN PAD1_B8 PAD2_B2\n"));
    KitRun kit;
    ASSERT_TRUE(kit.started());
    // Only the code that the name table below pairs with Z. The comment line and the blank line
    // add no pass, since pass 1 still holds Z.
    EXPECT_EQ(KeysOfNextPass(), std::vector<int>({0x2C}));  // pass 0
    EXPECT_EQ(KeysOfNextPass(), std::vector<int>({0x2C}));  // pass 1
    // Pass 2 replaces Z with SPACE and LEFT, listed in ascending code order, and with two pad
    // buttons. The trailing comment after the names is ignored.
    EXPECT_EQ(KeysOfNextPass(), std::vector<int>({0x39, 0xCB}));
    EXPECT_EQ(GetJoypadBits(1), JoypadButton1);
    EXPECT_EQ(GetJoypadBits(2), JoypadUp);
    EXPECT_EQ(KeysOfNextPass(), std::vector<int>({0x39, 0xCB}));  // pass 3
    // A line that has a pass number and no names releases every key and pad button.
    EXPECT_EQ(KeysOfNextPass(), std::vector<int>());              // pass 4 lets go of everything
    EXPECT_EQ(GetJoypadBits(1), 0);
    EXPECT_EQ(GetJoypadBits(2), 0);
    EXPECT_EQ(KeysOfNextPass(), std::vector<int>());
    // Pad names take bits in the order DOWN, LEFT, RIGHT, UP, then B1 to B8, so B8 is B1 shifted
    // by 7 and B2 is B1 shifted by 1.
    EXPECT_EQ(GetJoypadBits(1), JoypadDown | (JoypadButton1 << 7));
    EXPECT_EQ(GetJoypadBits(2), JoypadButton1 << 1);
}

TEST_F(InputScript, EveryKeyNameHoldsItsKey) {
    struct Name {
        const char* name;
        int code;
    };
    const Name names[] = {
        {"LEFT", 0xCB},   {"RIGHT", 0xCD},  {"UP", 0xC8},       {"DOWN", 0xD0}, {"Z", 0x2C},     {"X", 0x2D},
        {"C", 0x2E},      {"A", 0x1E},      {"S", 0x1F},        {"D", 0x20},    {"SPACE", 0x39}, {"J", 0x24},
        {"RETURN", 0x1C}, {"ESCAPE", 0x01}, {"RBRACKET", 0x1B}, {"1", 0x02},    {"2", 0x03},     {"3", 0x04},
        {"4", 0x05},      {"5", 0x06},      {"6", 0x07},        {"7", 0x08},    {"8", 0x09},
    };
    std::string script;
    // Pass i holds names[i] only, and each line releases the key held by the line before it.
    for (std::size_t pass = 0; pass < std::size(names); ++pass) {
        script += std::to_string(pass) + " " + names[pass].name + "\n";
    }
    HeadlessEnvironment environment(WriteScript(script));
    KitRun kit;
    ASSERT_TRUE(kit.started());
    for (const Name& name : names) {
        EXPECT_EQ(KeysOfNextPass(), std::vector<int>({name.code})) << name.name;
    }
}

TEST_F(InputScript, EveryPadNameSetsItsBit) {
    const char* const names[] = {"DOWN", "LEFT", "RIGHT", "UP", "B1", "B2", "B3", "B4", "B5", "B6", "B7", "B8"};
    std::string script;
    int pass = 0;
    for (const int pad : {1, 2}) {
        for (const char* name : names) {
            script += std::to_string(pass++) + " PAD" + std::to_string(pad) + "_" + name + "\n";
        }
    }
    HeadlessEnvironment environment(WriteScript(script));
    KitRun kit;
    ASSERT_TRUE(kit.started());
    for (const int pad : {1, 2}) {
        // Pad 1 takes passes 0 to 11 and pad 2 takes passes 12 to 23, one bit each, so the other
        // pad must read zero throughout.
        for (int bit = 0; bit < 12; ++bit) {
            ASSERT_EQ(ProcessMessage(), 0);
            EXPECT_EQ(GetJoypadBits(pad), 1 << bit) << "pad " << pad << " " << names[bit];
            EXPECT_EQ(GetJoypadBits(3 - pad), 0);
        }
    }
}

TEST_F(InputScript, ABadLineStopsTheStartAndIsNamed) {
    struct Case {
        const char* script;
        const char* where;
    };
    // Rejected in turn: an unknown name, a pass that is not a number, a falling pass, a repeated
    // pass, a negative pass, a lowercase name, pad 3, button 9, and a pad name with nothing after
    // the underscore. Each case expects the file name and the line of the fault in the message.
    const Case cases[] = {
        {"0 FOO\n", "script.txt:1:"},
        {"0 Z\n\nnext Z\n", "script.txt:3:"},
        {"3 Z\n2 X\n", "script.txt:2:"},
        {"1 Z\n1 X\n", "script.txt:2:"},
        {"-1 Z\n", "script.txt:1:"},
        {"0 z\n", "script.txt:1:"},
        {"0 PAD3_B1\n", "script.txt:1:"},
        {"0 PAD1_B9\n", "script.txt:1:"},
        {"0 Z # fine\n1 PAD1_\n", "script.txt:2:"},
    };
    for (const Case& c : cases) {
        HeadlessEnvironment environment(WriteScript(c.script));
        ::testing::internal::CaptureStderr();
        KitRun kit;
        const std::string message = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(kit.started()) << c.script;
        EXPECT_THAT(message, HasSubstr(c.where)) << c.script;
    }
    // A script that is missing, or a folder, is no script at all.
    for (const std::string& path : {(scratch.path() / "missing.txt").string(), scratch.path().string()}) {
        HeadlessEnvironment environment(path);
        ::testing::internal::CaptureStderr();
        KitRun kit;
        EXPECT_FALSE(kit.started()) << path;
        EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(path));
    }
}

// What holds no script is refused at the start with one line naming it, before it can
// fill the memory: a NUL byte at once, a stream of text at the bound.
TEST_F(InputScript, AStreamThatIsNoScriptIsRefused) {
    constexpr std::size_t bound = platform::MaxInputScriptBytes;
    // Here bound - 5 hash signs plus a newline make bound - 4 bytes. With the four bytes of "0
    // Z\n" the longest file is exactly the bound, and too-long.txt is one byte over it.
    const std::string comments = std::string(bound - 5, '#') + "\n";  // with "0 Z\n", exactly the bound
    struct Case {
        std::string path;
        const char* why;  // empty: the script is taken
    };
    const Case cases[] = {
        {scratch.Write("nul.txt", std::string("0 Z\n1 X\0\n", 10)).string(), "NUL"},
        {"/dev/zero", "NUL"},
        {scratch.Write("longest.txt", comments + "0 Z\n").string(), ""},
        {scratch.Write("too-long.txt", comments + "0 Z\n\n").string(), "16 MiB"},
    };
    for (const Case& c : cases) {
        HeadlessEnvironment environment(c.path);
        ::testing::internal::CaptureStderr();
        KitRun kit;
        const std::string message = ::testing::internal::GetCapturedStderr();
        // An empty why means the script must be accepted. Any other value is a word the refusal
        // message must hold, along with the quoted path.
        EXPECT_EQ(kit.started(), c.why[0] == '\0') << c.path << ": " << message;
        if (c.why[0] != '\0') {
            EXPECT_THAT(message, HasSubstr("'" + c.path + "'"));
            EXPECT_THAT(message, HasSubstr(c.why)) << c.path;
        }
    }
}

// A pipe that a writer fills for ever: the start reads it up to the bound and no further,
// so the writer meets a closed pipe after little more than the bound.
TEST_F(InputScript, AnEndlessPipeIsReadOnlyUpToTheBound) {
    const std::string fifo = (scratch.path() / "endless").string();
    // A FIFO, so the writer's open blocks until some reader opens it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::size_t written = 0;
    std::thread writer([&] {
        // The closed pipe is to show as EPIPE, not to end the test by its signal.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        const std::string lines = [] {
            std::string text;
            // Ten-byte lines are added until the text reaches at least 4096 bytes, so each write
            // offers 4100 bytes.
            while (text.size() < 4096) {
                text += "# endless\n";
            }
            return text;
        }();
        ssize_t n = 0;
        // Writing stops at the first failure. With SIGPIPE blocked, that failure is EPIPE once the
        // last reader has closed.
        while (fd >= 0 && (n = ::write(fd, lines.data(), lines.size())) > 0) {
            written += static_cast<std::size_t>(n);
        }
        if (fd >= 0) {
            ::close(fd);
        }
    });
    HeadlessEnvironment environment(fifo);
    ::testing::internal::CaptureStderr();
    {
        // The scope destroys the KitRun before stderr is collected and before the pipe is opened
        // again below.
        KitRun kit;
        EXPECT_FALSE(kit.started());
    }
    const std::string message = ::testing::internal::GetCapturedStderr();
    // Had the start not opened the pipe, the writer would wait for a reader for ever.
    ::close(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
    writer.join();
    EXPECT_THAT(message, HasSubstr("16 MiB"));
    // The writer got past the bound but no further than the bound plus a margin for what the pipe
    // buffers, so the start stopped reading near the bound.
    EXPECT_GT(written, platform::MaxInputScriptBytes);
    EXPECT_LT(written, platform::MaxInputScriptBytes + (2u << 20));  // what the pipe itself holds
}

}  // namespace
