/*
 * Tests generateAll, which turns the art and music sources into the files the game reads, each a
 * path plus bytes. It checks that the expected paths appear and that two runs give identical bytes
 * in the same order. It reads the sound list and screen config the way the game reads them, and
 * checks that the build file names every output. Finally, balanceProblems must accept the real mix
 * and name each kind of fault in a made-up one.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "balance.h"
#include "generate.h"

namespace datagen {
namespace {

// Both source directories sit under DATAGEN_SOURCE_DIR, so every test generates from the same
// inputs.
Sources sources() { return {DATAGEN_SOURCE_DIR "/art", DATAGEN_SOURCE_DIR "/music"}; }

TEST(Generate, WritesEveryFileTheGameAsksForAndTheSameBytesEachTime) {
    const auto first = generateAll(sources());
    const auto second = generateAll(sources());
    // The pointers stay valid because first is not changed afterwards. The map serves only to look
    // paths up.
    std::map<std::string, const Bytes*> byPath;
    for (const auto& f : first) byPath[f.path] = &f.bytes;

    const std::set<std::string> expected = {"cnf/0screen.txt",
                                            "cnf/0wav.txt",
                                            "imagedat/bmp.bmp",
                                            "dat/ztitle.png",
                                            "dat/bmp_ve.bmp",
                                            "dat/hit_p08_b.wav",
                                            "dat/mecha27.wav",
                                            "dat/swing37_a.wav",
                                            "dat/beep14.wav",
                                            "dat/bell02.wav",
                                            "dat/game_zumiteka_1_battle31.mp3",
                                            "dat/game_zumiteka_5_town22.mp3",
                                            "dat/game_zumiteka_1_battle28.mp3"};
    // map::count can only be 0 or 1, so this checks that each expected path is present. Extra
    // files are allowed.
    for (const auto& path : expected) EXPECT_EQ(byPath.count(path), 1u) << path;

    ASSERT_EQ(first.size(), second.size());
    // The runs are compared index by index, so the order of outputs must also be the same between
    // runs.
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
        // On the last line with no newline after it, nl is npos. substr then clamps the count to
        // the string's end, and pos jumps to the end, which stops the loop.
        pos = nl == std::string::npos ? list.size() : nl + 1;
        if (!line.empty() && line[0] != '#') names.push_back(line);
    }
    ASSERT_EQ(names.size(), 6u);
    bool wav = false, ogg = false;
    for (const auto& name : names) {
        // Each listed name must be generated under dat/. A stray carriage return would make the
        // name differ from the file's.
        EXPECT_EQ(paths.count("dat/" + name), 1u) << name;
        EXPECT_EQ(name.find('\r'), std::string::npos);
        wav = wav || name.ends_with(".wav");
        ogg = ogg || name.ends_with(".ogg");
    }
    // At least one .wav and one .ogg must be listed.
    EXPECT_TRUE(wav && ogg) << "both sound loaders should be used";
}

TEST(Generate, BuildDeclaresEveryFileItWrites) {
    // The build reruns the generator only for the outputs it knows of; a file
    // missing from that list would go stale silently.
    const Bytes cmake = readFile(DATAGEN_SOURCE_DIR "/CMakeLists.txt");
    const std::string text(cmake.begin(), cmake.end());
    for (const auto& file : generateAll(sources())) {
        // The leading space means the path must start a token in CMakeLists.txt. A longer path
        // that merely ends with it, such as one ending in /cnf/0wav.txt, does not count.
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
        // A last line with no newline is still read up to the end of the text, and begin then
        // passes the size, which ends the loop.
        if (end == std::string::npos) end = text.size();
        // Only lines of at least three characters that start with "S:" count. For example, "S:3"
        // followed later by "S:0" leaves mode '0'. If no line matches, mode stays the zero
        // character and the check fails.
        if (end - begin >= 3 && text.compare(begin, 2, "S:") == 0) mode = text[begin + 2];
        begin = end + 1;
    }
    EXPECT_EQ(mode, '0');
}

// The mix as heard: no generated sound near full scale, the tracks equally loud, every
// effect clearly over the music, the prize and the goal loudest of the stage's effects.
TEST(Generate, GeneratedSoundsNeitherClipNorLeaveTheBalance) {
    const std::vector<SoundFigures> sounds = measureSounds(generateAll(sources()));
    // All 14 generated sounds must be measured.
    ASSERT_EQ(sounds.size(), 14u);
    const std::vector<std::string> problems = balanceProblems(sounds);
    // gtest evaluates the streamed report and problems.front() only when the expectation fails,
    // and then the list is non-empty.
    EXPECT_TRUE(problems.empty()) << balanceReport(sounds) << problems.front();
}

TEST(Generate, BalanceCheckNamesEachFault) {
    // dc defaults to 0, so only the DC case passes a value for it.
    const auto sound = [](const char* path, bool music, double peak, double loudest, double median, double dc = 0.0) {
        return SoundFigures{path, music, {peak, loudest, median, dc}};
    };
    // In the reference mix the track medians, -24 and -25.5, lie 1.5 dB apart. Prize and goal, at
    // a loudest of -14, sit above se_break at -16, and every peak is -6 dB.
    const std::vector<SoundFigures> good = {
        sound("dat/a.mp3", true, -6.0, -15.0, -24.0), sound("dat/b.mp3", true, -6.0, -15.0, -25.5),
        sound("dat/se_prize.ogg", false, -6.0, -14.0, -20.0), sound("dat/se_goal.ogg", false, -6.0, -14.0, -20.0),
        sound("dat/se_break.wav", false, -6.0, -16.0, -20.0)};
    // As above, front() is evaluated only if the list is unexpectedly non-empty.
    ASSERT_TRUE(balanceProblems(good).empty()) << balanceProblems(good).front();
    struct Fault {
        std::size_t index;
        SoundFigures figures;
        const char* named;
    };
    // Each fault changes one entry. A break peak of -0.1 dB, a DC of -0.02 and a loudest of -22
    // (against -16 in the good mix) are each flagged. A loudest of -12 puts se_break 2.0 dB over
    // the prize's -14, and a second track median of -26.5 sits 2.5 dB from -24.
    const Fault faults[] = {
        {4, sound("dat/se_break.wav", false, -0.1, -16.0, -20.0), "se_break.wav: peak"},
        {4, sound("dat/se_break.wav", false, -6.0, -16.0, -20.0, -0.02), "se_break.wav: DC"},
        {4, sound("dat/se_break.wav", false, -6.0, -22.0, -30.0), "se_break.wav: at its loudest only"},
        {4, sound("dat/se_break.wav", false, -6.0, -12.0, -20.0), "se_prize.ogg: 2.0 dB under se_break.wav"},
        {1, sound("dat/b.mp3", true, -6.0, -15.0, -26.5), "music: the tracks' medians lie 2.5 dB apart"},
        {0, sound("dat/a.mp3", true, -0.2, -15.0, -24.0), "a.mp3: peak"},
    };
    for (const Fault& fault : faults) {
        // Each case starts from a fresh copy of the good mix, so only one fault is present at a
        // time.
        std::vector<SoundFigures> sounds = good;
        sounds[fault.index] = fault.figures;
        const std::vector<std::string> problems = balanceProblems(sounds);
        ASSERT_FALSE(problems.empty()) << fault.named;
        // Only the first reported problem is checked, and it must begin with the named text, so
        // the order in which balanceProblems reports matters here.
        EXPECT_EQ(problems.front().rfind(fault.named, 0), 0u) << problems.front();
    }
}

}  // namespace
}  // namespace datagen
