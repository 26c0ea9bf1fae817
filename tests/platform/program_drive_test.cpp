// The program's folder as drive P: while the current folder moves away from it and back.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/kit.h"
#include "platform/scratch_dir.h"
#include "platform/win_path.h"

namespace {

std::string ZPath(const std::filesystem::path& hostPath) {
    std::string windows = "Z:";
    for (const char c : hostPath.string()) {
        windows += c == '/' ? '\\' : c;
    }
    return windows;
}

std::string CurrentDirectory() {
    std::array<char, 1024> buffer{};
    const std::uint32_t length = GetCurrentDirectoryA(static_cast<std::uint32_t>(buffer.size()), buffer.data());
    return length < buffer.size() ? std::string(buffer.data()) : std::string("(too long)");
}

// What a game file holds, read through the Windows path; "(none)" when it cannot be opened.
std::string ReadGameFile(const char* windowsPath) {
    std::FILE* file = OpenGameFile(windowsPath, "rb");
    if (file == nullptr) return "(none)";
    std::array<char, 64> buffer{};
    const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), file);
    std::fclose(file);
    return std::string(buffer.data(), read);
}

// A game folder entered as the game enters it (by a link to this program inside it), a
// folder of its own inside it and an unrelated one beside it. Both others hold a "dat" of
// their own, so that a mapping that follows the current folder finds the wrong file
// instead of none.
class ProgramDrive : public ::testing::Test {
protected:
    ProgramDrive() {
        scratch.Write("game/dat/a.txt", "game");
        scratch.Write("game/sub/dat/a.txt", "sub");
        scratch.Write("other/dat/a.txt", "other");
        std::filesystem::create_symlink(std::filesystem::read_symlink("/proc/self/exe"),
                                        scratch.path() / "game" / "murukuno");
    }
    ~ProgramDrive() override {
        // The drive stays known for the rest of the process: leave it not current, so that
        // the current folder is again reported and mapped as a plain Z: folder.
        SetCurrentDirectoryA(ZPath(scratch.path()).c_str());
    }

    // Every spelling of the game's file leads to the game's own folder.
    void ExpectProgramDriveIsTheGamesFolder(const std::string& where) {
        EXPECT_EQ(ReadGameFile("P:\\dat\\a.txt"), "game") << where;
        EXPECT_EQ(ReadGameFile("p:\\DAT\\A.TXT"), "game") << where;
        EXPECT_EQ(ReadGameFile("P:/dat/a.txt"), "game") << where;
        EXPECT_EQ(ReadGameFile("P:\\sub\\..\\dat\\a.txt"), "game") << where;
        EXPECT_EQ(platform::DescribeHostPath("P:\\dat\\a.txt"), (game / "dat" / "a.txt").string()) << where;
        EXPECT_EQ(platform::DescribeHostPath("P:\\"), game.string()) << where;
    }

    ScratchDir scratch;
    CurrentDirectoryScope inScratch{scratch.path()};
    const std::filesystem::path game = scratch.path() / "game";
};

TEST_F(ProgramDrive, StaysTheGamesFolderWhereverTheCurrentFolderMoves) {
    std::string error;
    // The folder of the path as spelled, as for a game whose data lie beside its link.
    constexpr std::string_view data[] = {"dat"};
    ASSERT_TRUE(platform::EnterProgramFolder("game/murukuno", data, error)) << error;
    ASSERT_EQ(std::filesystem::current_path(), game);
    EXPECT_EQ(CurrentDirectory(), "P:\\");
    ExpectProgramDriveIsTheGamesFolder("at the start");
    EXPECT_EQ(ReadGameFile("dat\\a.txt"), "game");
    EXPECT_EQ(ReadGameFile("\\dat\\a.txt"), "game") << "the root of the current drive, P:";

    // Into a folder of the game's own, by a path relative to the current folder.
    ASSERT_NE(SetCurrentDirectoryA("sub"), 0);
    EXPECT_EQ(std::filesystem::current_path(), game / "sub");
    EXPECT_EQ(CurrentDirectory(), ZPath(game / "sub"));
    ExpectProgramDriveIsTheGamesFolder("in the game's subfolder");
    EXPECT_EQ(ReadGameFile("dat\\a.txt"), "sub") << "a relative path follows the current folder";

    // Back to the drive's root, then into the subfolder by a path on the drive.
    ASSERT_NE(SetCurrentDirectoryA("P:\\"), 0);
    EXPECT_EQ(std::filesystem::current_path(), game);
    EXPECT_EQ(CurrentDirectory(), "P:\\");
    ExpectProgramDriveIsTheGamesFolder("back at the drive's root");
    ASSERT_NE(SetCurrentDirectoryA("P:\\sub"), 0);
    EXPECT_EQ(std::filesystem::current_path(), game / "sub");
    EXPECT_EQ(CurrentDirectory(), ZPath(game / "sub"));
    ExpectProgramDriveIsTheGamesFolder("in the subfolder by its P: path");

    // To an unrelated folder by its Z: spelling, and back by the drive's name alone.
    ASSERT_NE(SetCurrentDirectoryA(ZPath(scratch.path() / "other").c_str()), 0);
    EXPECT_EQ(std::filesystem::current_path(), scratch.path() / "other");
    EXPECT_EQ(CurrentDirectory(), ZPath(scratch.path() / "other"));
    ExpectProgramDriveIsTheGamesFolder("in an unrelated folder");
    EXPECT_EQ(ReadGameFile("dat\\a.txt"), "other");
    EXPECT_EQ(ReadGameFile("\\dat\\a.txt"), "(none)") << "the root of the current drive, Z:";

    ASSERT_NE(SetCurrentDirectoryA("P:"), 0);
    EXPECT_EQ(std::filesystem::current_path(), game);
    EXPECT_EQ(CurrentDirectory(), "P:\\");
    ExpectProgramDriveIsTheGamesFolder("back at the game's folder");
    EXPECT_EQ(ReadGameFile("dat\\a.txt"), "game");
}

}  // namespace
