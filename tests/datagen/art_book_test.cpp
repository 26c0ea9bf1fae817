/*
 * Tests the text format that ArtBook::parse reads: palettes that map characters to colours,
 * sprites drawn as character grids, and the ArtError thrown with file and line. A shared five-line
 * palette text goes in front of each case, so appended body lines are numbered from 6. ArtLibrary
 * is checked for refusing a sprite name that two files define, and for loading the game's art
 * directory.
 */
#include <gtest/gtest.h>

#include <string>

#include "art_book.h"

namespace datagen {
namespace {

const char* TestPalette =
    "palette day\n"
    "a = 10 20 30\n"
    "b = 200 100 50\n"
    "palette night\n"
    "a = 1 2 3\n";

TEST(ArtBook, RendersGridsThroughPalettes) {
    // The comment line between blocks is skipped. Rows are read top to bottom, so the second grid
    // line is y 1.
    const std::string text = std::string(TestPalette) +
                             "# a comment between blocks\n"
                             "sprite tiny 3x2\n"
                             "ab.\n"
                             ".ba\n";
    const ArtBook book = ArtBook::parse(text, "tiny.txt");
    // Without a palette name the sprite comes out in the day colours.
    const Image day = book.sprite("tiny");
    ASSERT_EQ(day.width(), 3);
    ASSERT_EQ(day.height(), 2);
    EXPECT_EQ(day.at(0, 0), (Rgb{10, 20, 30}));
    EXPECT_EQ(day.at(1, 0), (Rgb{200, 100, 50}));
    // The '.' is defined by neither palette and renders as ColourKey.
    EXPECT_EQ(day.at(2, 0), ColourKey);
    EXPECT_EQ(day.at(0, 1), ColourKey);
    EXPECT_EQ(day.at(2, 1), (Rgb{10, 20, 30}));

    // A later palette recolours its own characters and keeps the others.
    const Image night = book.sprite("tiny", "night");
    EXPECT_EQ(night.at(0, 0), (Rgb{1, 2, 3}));
    // b keeps its day colour (200,100,50) because night does not redefine it.
    EXPECT_EQ(night.at(1, 0), (Rgb{200, 100, 50}));
    EXPECT_EQ(night.at(2, 0), ColourKey);
}

struct BadArt {
    const char* what;
    std::string body;  // appended after the palette lines (5 lines)
    int line;          // where the fault must be reported
    const char* mentions;
};

TEST(ArtBook, ReportsFaultsWithFileAndLine) {
    const BadArt cases[] = {
        {"unknown character", "sprite s 2x2\nab\naz\n", 8, "unknown character 'z'"},
        {"ragged row", "sprite s 3x2\nabb\nab\n", 8, "row of 2 characters"},
        {"too few rows", "sprite s 2x3\nab\nab\n", 9, "ends after 2 of 3 rows"},
        {"bad size", "sprite s 2by2\n", 6, "WIDTHxHEIGHT"},
        {"channel out of range", "a = 1 2 300\n", 6, "0 to 255"},
        {"the key colour", "a = 71 108 108\n", 6, "transparent key"},
        {"new character in a later palette", "c = 1 2 3\n", 6, "not in the first palette"},
        {"reserved character", "# ok\n. = 1 2 3\n", 7, "reserved"},
        {"duplicate sprite", "sprite s 1x1\na\nsprite s 1x1\nb\n", 8, "defined twice"},
        {"stray line", "hello there\n", 6, "unrecognised"},
    };
    for (const BadArt& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ArtBook::parse(std::string(TestPalette) + c.body, "bad.txt");
            ADD_FAILURE() << "no error";
        } catch (const ArtError& e) {
            EXPECT_EQ(e.file(), "bad.txt");
            EXPECT_EQ(e.line(), c.line);
            const std::string message = e.what();
            // rfind from position 0 can only match at the start, so the message must begin with
            // "bad.txt:N: ".
            EXPECT_EQ(message.rfind("bad.txt:" + std::to_string(c.line) + ": ", 0), 0u) << message;
            EXPECT_NE(message.find(c.mentions), std::string::npos) << message;
        }
    }
}

TEST(ArtBook, UnknownSpriteOrPaletteIsAnError) {
    const ArtBook book = ArtBook::parse(std::string(TestPalette) + "sprite s 1x1\na\n", "one.txt");
    // Looking up an unknown sprite name or an unknown palette name throws rather than returning an
    // image.
    EXPECT_THROW(book.sprite("missing"), ArtError);
    EXPECT_THROW(book.sprite("s", "dusk"), ArtError);
}

TEST(ArtLibrary, RefusesASpriteNameDefinedInTwoFiles) {
    ArtLibrary library;
    library.add(ArtBook::parse(std::string(TestPalette) + "sprite s 1x1\na\n", "first.txt"));
    try {
        library.add(ArtBook::parse(std::string(TestPalette) + "sprite t 1x1\nb\nsprite s 1x1\nb\n", "second.txt"));
        ADD_FAILURE() << "no error";
    } catch (const ArtError& e) {
        // The clash message names both the new file and the file that first defined s.
        EXPECT_NE(std::string(e.what()).find("second.txt"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("first.txt"), std::string::npos) << e.what();
    }
    // After the refused add, s still renders in first.txt's day colour for a.
    EXPECT_EQ(library.sprite("s").at(0, 0), (Rgb{10, 20, 30}));
}

TEST(ArtLibrary, EveryArtFileOfTheGameParses) {
    // The library is built from the whole art directory at DATAGEN_SOURCE_DIR, and the loop only
    // checks that each listed sprite name is present.
    const ArtLibrary art(DATAGEN_SOURCE_DIR "/art");
    for (const char* name : {"girl_stand", "skeleton1", "snail1", "shrimp", "doll", "dango", "unknown", "block_a",
                             "wall_a", "barrier", "goal", "floor_a", "kana_mu", "glyph_A", "thrower1", "try_icon"}) {
        EXPECT_TRUE(art.has(name)) << name;
    }
}

}  // namespace
}  // namespace datagen
