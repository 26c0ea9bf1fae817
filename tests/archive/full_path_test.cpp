#include <gtest/gtest.h>

#include <string>

#include "archive/archive_table.h"

namespace {

std::string FullPath(const char* current, const char* path) {
    char destination[FullPathBufferSize + 8];
    std::fill(std::begin(destination), std::end(destination), '#');
    const int result = MakeFullPathFrom(current, path, destination);
    EXPECT_EQ(destination[FullPathBufferSize], '#') << "written past the buffer for " << path;
    return result == 0 ? std::string(destination) : "<refused>";
}

TEST(FullPath, Forms) {
    struct Case {
        const char* current;
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"C:\\Game", "dat\\bmp.bmp", "C:\\GAME\\DAT\\BMP.BMP"},
        {"C:\\Game", "./dat//../dat/x.bmp", "C:\\GAME\\DAT\\X.BMP"},
        {"C:\\Game", "\\data\\x", "C:\\DATA\\X"},
        {"C:\\Game", "/data/x", "C:\\DATA\\X"},
        {"C:\\Game", "d:x", "D:\\X"},
        {"C:\\Game", "d:\\x\\", "D:\\X"},
        {"C:\\Game", "..\\..\\..\\x", "C:\\X"},
        {"C:\\Game", "\\\\srv\\share\\x", "\\\\SRV\\SHARE\\X"},
        {"C:\\Game", "//srv/share/x", "\\\\SRV\\SHARE\\X"},
        // One separator of each kind is no network path: the drive of the current directory.
        {"C:\\Game", "\\/srv/x", "C:\\SRV\\X"},
        {"C:\\Game", "/\\srv\\x", "C:\\SRV\\X"},
        {"C:\\", "a.bmp", "C:\\A.BMP"},
        {"C:\\Game", "x\\y\\..", "C:\\GAME\\X"},
        {"C:\\Game", "x\\y\\.", "C:\\GAME\\X\\Y"},
        {"C:\\Game", "C:\\..\\X", "C:\\X"},
        {"C:\\Game", "\\\\srv\\..\\..\\x", "\\\\X"},  // a network path never loses its leading backslash
        {"z:\\home\\me", "dat", "Z:\\HOME\\ME\\DAT"},
        // Only a to z change case; half-width katakana and both bytes of a pair stay.
        {"C:\\Game", "\xB1z\x82\x81\\\x95\x5C\\..\\q", "C:\\GAME\\\xB1Z\x82\x81\\Q"},
        // The second byte 0x5C of a pair neither splits nor is cut by "..".
        {"C:\\\x95\x5C", "a\\..\\b", "C:\\\x95\x5C\\B"},
        {"C:\\\x95\x5C", "..\\b", "C:\\B"},
        {"C:\\Game", "tail\x81", "C:\\GAME\\TAIL\x81"},  // a lead byte at the end stays alone
    };
    for (const Case& c : cases) EXPECT_EQ(FullPath(c.current, c.path), c.expected) << c.current << " + " << c.path;
}

TEST(FullPath, RefusesWhatDoesNotFitItsBuffers) {
    const std::string component(255, 'c');
    EXPECT_EQ(FullPath("C:", component.c_str()), "<refused>");
    const std::string longest = "C:\\" + std::string(252, 'C');
    EXPECT_EQ(FullPath("C:\\", std::string(252, 'c').c_str()), longest);
    EXPECT_EQ(FullPath("C:\\", std::string(253, 'c').c_str()), "<refused>");
    EXPECT_EQ(FullPath("C:\\", (std::string(300, 'c') + "\\..\\x").c_str()), "<refused>");
    const std::string longDirectory = "C:\\" + std::string(258, 'd');
    EXPECT_EQ(FullPath(longDirectory.c_str(), "x"), "<refused>");
    EXPECT_EQ(FullPath(longDirectory.c_str(), "\\x"), "<refused>");
}

}  // namespace
