/*
 * Tests how Windows-style game paths (backslashes, any letter case, drive Z: standing for the host
 * root) map onto host paths, and the calls built on that mapping: OpenGameFile,
 * GetCurrentDirectoryA and SetCurrentDirectoryA. Every test runs in a fresh scratch folder that
 * the fixture makes current, holding files with lowercase, mixed-case and Japanese names. Host
 * names are written from UTF-8 literals, while the narrow path literals are compared with the
 * Shift-JIS spelling the calls report. So the cases check case matching and the conversion between
 * the two encodings together.
 */
#include "platform/win_path.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "platform/kit.h"
#include "platform/scratch_dir.h"

namespace {

// Reinterprets a u8 literal as plain chars, so host file names are always UTF-8 whatever encoding
// the narrow literals use.
std::string AsUtf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Changes only the bytes a–z, so uppercasing a path leaves the bytes of multi-byte names
// untouched.
std::string AsciiUpper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// The Windows spelling of a host folder, as the game would build it.
std::string ZPath(const std::filesystem::path& hostPath) {
    // For example, host "/tmp/s" becomes "Z:\tmp\s".
    std::string windows = "Z:";
    for (const char c : hostPath.string()) {
        windows += c == '/' ? '\\' : c;
    }
    return windows;
}

class WinPathTest : public ::testing::Test {
protected:
    // The second Shift-JIS byte of the "表" name is 0x5C, the backslash's value. The mapping must
    // step over whole characters before it treats a byte as a separator.
    WinPathTest() {
        scratch.Write("dat/bmp.bmp", "sheet");
        scratch.Write("imagedat/Bmp.BMP", "mixed");
        scratch.Write(AsUtf8(u8"日本語/ファイル.txt"), "japanese");
        scratch.Write(AsUtf8(u8"表/a.txt"), "trail byte 5C");
    }
    ScratchDir scratch;
    // Declared after scratch, so it is made once the folder exists and is undone before the folder
    // goes, since members are destroyed in reverse order.
    CurrentDirectoryScope inScratch{scratch.path()};
};

TEST_F(WinPathTest, MapsWindowsPathsOntoTheFileSystem) {
    const std::string root = scratch.path().string();
    struct Case {
        std::string windows;
        std::string host;
    };
    // An existing name in another case maps to the spelling on disk (imagedat/Bmp.BMP), and
    // doubled separators count as one. Another drive, a UNC path or an empty text maps to "",
    // meaning no host path.
    const Case cases[] = {
        {"dat\\bmp.bmp", "dat/bmp.bmp"},
        {"dat/bmp.bmp", "dat/bmp.bmp"},
        {"DAT\\BMP.BMP", "dat/bmp.bmp"},
        {"imagedat\\bmp.bmp", "imagedat/Bmp.BMP"},
        {".\\dat\\\\bmp.bmp", "./dat/bmp.bmp"},
        {"dat\\New.txt", "dat/New.txt"},  // missing names keep their spelling, for creating files
        {ZPath(scratch.path()) + "\\dat\\bmp.bmp", root + "/dat/bmp.bmp"},
        {AsciiUpper(ZPath(scratch.path())) + "\\DAT\\BMP.BMP", root + "/dat/bmp.bmp"},
        {"z:" + ZPath(scratch.path()).substr(2) + "\\dat", root + "/dat"},
        {ZPath(scratch.path()).substr(2) + "\\dat", root + "/dat"},  // rooted, no drive
        {"Z:", "/"},
        {"日本語\\ファイル.txt", AsUtf8(u8"日本語/ファイル.txt")},
        {"表\\a.txt", AsUtf8(u8"表/a.txt")},
        {"C:\\dat\\bmp.bmp", ""},
        {"\\\\server\\share\\x", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::ToHostPath(c.windows), c.host) << c.windows;
    }
}

// "CNF" must resolve to the folder cnf. Write mode creates score.dat in the current folder. A
// missing file or another drive yields null.
TEST_F(WinPathTest, OpenGameFileReadsAndWritesThroughTheMapping) {
    scratch.Write("cnf/0screen.txt", "S:1\n");
    std::FILE* config = OpenGameFile("CNF\\0screen.txt", "rt");
    ASSERT_NE(config, nullptr);
    std::array<char, 16> line{};
    ASSERT_NE(std::fgets(line.data(), static_cast<int>(line.size()), config), nullptr);
    EXPECT_STREQ(line.data(), "S:1\n");
    std::fclose(config);

    std::FILE* score = OpenGameFile("score.dat", "wb");
    ASSERT_NE(score, nullptr);
    std::fputs("1234", score);
    std::fclose(score);
    EXPECT_EQ(std::filesystem::file_size(scratch.path() / "score.dat"), 4u);

    EXPECT_EQ(OpenGameFile("cnf\\missing.txt", "rt"), nullptr);
    EXPECT_EQ(OpenGameFile("D:\\cnf\\0screen.txt", "rt"), nullptr);
}

// With room, the result is the length without the terminator. For a path of n bytes, a buffer of
// exactly n bytes is still too small and gets n+1 back.
TEST_F(WinPathTest, CurrentDirectoryIsReportedOnDriveZ) {
    const std::string expected = ZPath(scratch.path());
    std::array<char, 512> buffer{};
    const std::uint32_t length = GetCurrentDirectoryA(static_cast<std::uint32_t>(buffer.size()), buffer.data());
    EXPECT_EQ(length, expected.size());
    EXPECT_EQ(std::string(buffer.data()), expected);

    // Too small: the size needed (with its terminator), and not one byte written.
    std::array<char, 8> tooSmall;
    tooSmall.fill('#');
    EXPECT_EQ(GetCurrentDirectoryA(4, tooSmall.data()), expected.size() + 1);
    EXPECT_EQ(std::string(tooSmall.data(), tooSmall.size()), std::string(8, '#'));
    EXPECT_EQ(GetCurrentDirectoryA(static_cast<std::uint32_t>(expected.size()), buffer.data()), expected.size() + 1);
}

// Callers read the buffer as a text after any result but "too small", so a directory
// that cannot be reported (it was removed) leaves an empty text, not the old bytes.
TEST_F(WinPathTest, CurrentDirectoryThatIsGoneIsReportedEmpty) {
    // The folder is removed while it is the current one, so it can no longer be reported.
    const std::filesystem::path doomed = scratch.path() / "doomed";
    std::filesystem::create_directories(doomed);
    std::array<char, 256> buffer;
    buffer.fill('#');
    CurrentDirectoryScope inDoomed(doomed);
    std::filesystem::remove(doomed);
    EXPECT_EQ(GetCurrentDirectoryA(static_cast<std::uint32_t>(buffer.size()), buffer.data()), 0u);
    EXPECT_EQ(buffer[0], '\0');
}

// "〜" (U+301C) comes back from Shift-JIS as "～" (U+FF5E), and "é" has no Shift-JIS
// form: neither folder has a Windows spelling that leads back to it.
TEST_F(WinPathTest, CurrentDirectoryWithoutAnExactShiftJisSpellingIsReportedEmpty) {
    for (const char8_t* name : {u8"テスト〜版", u8"café"}) {
        const std::filesystem::path folder = scratch.path() / AsUtf8(name);
        std::filesystem::create_directories(folder);
        std::array<char, 256> buffer;
        // Filled beforehand so that any byte left over from before would show.
        buffer.fill('#');
        CurrentDirectoryScope inFolder(folder);
        EXPECT_EQ(GetCurrentDirectoryA(static_cast<std::uint32_t>(buffer.size()), buffer.data()), 0u) << AsUtf8(name);
        EXPECT_EQ(buffer[0], '\0') << AsUtf8(name);
    }
}

// A Shift-JIS name passed in must enter the folder made from the UTF-8 name, and the report must
// give the Shift-JIS spelling back.
TEST_F(WinPathTest, CurrentDirectoryWithJapaneseNameIsShiftJis) {
    std::filesystem::create_directories(scratch.path() / AsUtf8(u8"ムルクノ"));
    ASSERT_NE(SetCurrentDirectoryA("ムルクノ"), 0);
    std::array<char, 512> buffer{};
    ASSERT_GT(GetCurrentDirectoryA(static_cast<std::uint32_t>(buffer.size()), buffer.data()), 0u);
    EXPECT_EQ(std::string(buffer.data()), ZPath(scratch.path()) + "\\ムルクノ");
    EXPECT_EQ(std::filesystem::current_path(), scratch.path() / AsUtf8(u8"ムルクノ"));
}

// ".." is taken relative to the new folder. Each failing call returns 0 and leaves the current
// folder where it was.
TEST_F(WinPathTest, SetCurrentDirectoryFollowsTheMappingAndReportsFailure) {
    ASSERT_NE(SetCurrentDirectoryA((AsciiUpper(ZPath(scratch.path())) + "\\IMAGEDAT").c_str()), 0);
    EXPECT_EQ(std::filesystem::current_path(), scratch.path() / "imagedat");
    EXPECT_NE(SetCurrentDirectoryA(".."), 0);
    EXPECT_EQ(std::filesystem::current_path(), scratch.path());

    EXPECT_EQ(SetCurrentDirectoryA("no-such-folder"), 0);
    EXPECT_EQ(SetCurrentDirectoryA("dat\\bmp.bmp"), 0);  // a file, not a folder
    EXPECT_EQ(SetCurrentDirectoryA(nullptr), 0);
    EXPECT_EQ(std::filesystem::current_path(), scratch.path());
}

}  // namespace
