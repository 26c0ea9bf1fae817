#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "generate.h"

namespace datagen {
namespace {

Sources sources() { return {DATAGEN_SOURCE_DIR "/art", DATAGEN_SOURCE_DIR "/music"}; }

TEST(Generate, WritesEveryFileTheGameAsksForAndTheSameBytesEachTime) {
    const auto first = generateAll(sources());
    const auto second = generateAll(sources());
    std::map<std::string, const Bytes*> byPath;
    for (const auto& f : first) byPath[f.path] = &f.bytes;

    const std::set<std::string> expected = {
        "cnf/0screen.txt", "cnf/0wav.txt", "imagedat/bmp.bmp", "dat/ztitle.png", "dat/bmp_ve.bmp",
        "dat/hit_p08_b.wav", "dat/mecha27.wav", "dat/swing37_a.wav", "dat/beep14.wav", "dat/bell02.wav",
        "dat/game_zumiteka_1_battle31.mp3", "dat/game_zumiteka_5_town22.mp3", "dat/game_zumiteka_1_battle28.mp3"};
    for (const auto& path : expected) EXPECT_EQ(byPath.count(path), 1u) << path;

    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].path, second[i].path);
        EXPECT_TRUE(first[i].bytes == second[i].bytes) << first[i].path << " differs between two runs";
    }
}

TEST(Generate, SoundListNamesSixEffectsThatExistInBothFormats) {
    const auto files = generateAll(sources());
    std::set<std::string> paths;
    for (const auto& f : files) paths.insert(f.path);

    // Read the list the way the game does: skip comments and empty lines.
    const std::string list = soundListText();
    std::vector<std::string> names;
    std::size_t pos = 0;
    while (pos < list.size()) {
        const std::size_t nl = list.find('\n', pos);
        const std::string line = list.substr(pos, nl - pos);
        pos = nl == std::string::npos ? list.size() : nl + 1;
        if (!line.empty() && line[0] != '#') names.push_back(line);
    }
    ASSERT_EQ(names.size(), 6u);
    bool wav = false, ogg = false;
    for (const auto& name : names) {
        EXPECT_EQ(paths.count("dat/" + name), 1u) << name;
        EXPECT_EQ(name.find('\r'), std::string::npos);
        wav = wav || name.ends_with(".wav");
        ogg = ogg || name.ends_with(".ogg");
    }
    EXPECT_TRUE(wav && ogg) << "both sound loaders should be used";
}

TEST(Generate, BuildDeclaresEveryFileItWrites) {
    // The build reruns the generator only for the outputs it knows of; a file
    // missing from that list would go stale silently.
    const Bytes cmake = readFile(DATAGEN_SOURCE_DIR "/CMakeLists.txt");
    const std::string text(cmake.begin(), cmake.end());
    for (const auto& file : generateAll(sources())) {
        EXPECT_NE(text.find(" " + file.path), std::string::npos) << file.path << " is not among the build's outputs";
    }
}

TEST(Generate, ScreenConfigChoosesTheDefaultMode) {
    const std::string text = screenConfigText();
    // The last line of the form "S:<digit>" wins; it must be mode 0.
    char mode = 0;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        if (end - begin >= 3 && text.compare(begin, 2, "S:") == 0) mode = text[begin + 2];
        begin = end + 1;
    }
    EXPECT_EQ(mode, '0');
}

}  // namespace
}  // namespace datagen
