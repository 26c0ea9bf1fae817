// murukuno_datagen: writes the game's pictures, sounds, music and
// configuration files from the text sources beside it.
//
//   murukuno_datagen --art DIR --music DIR --out GAME_DIR [--report]
//
// --report decodes every sound again and prints its length, loop seam and levels as the
// game will play it; it fails when a sound would clip or leave the balance of the mix.

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "audio_probe.h"
#include "balance.h"
#include "generate.h"

namespace {

void printReport(const std::vector<datagen::OutputFile>& files) {
    for (const auto& file : files) {
        const std::string& p = file.path;
        const auto ends = [&p](std::string_view ext) { return p.size() >= ext.size() && p.ends_with(ext); };
        datagen::Pcm pcm;
        if (ends(".wav"))
            pcm = datagen::decodeWav(file.bytes);
        else if (ends(".ogg"))
            pcm = datagen::decodeOgg(file.bytes);
        else if (ends(".mp3"))
            pcm = datagen::decodeMp3(file.bytes);
        else
            continue;
        const auto s = datagen::analyse(pcm);
        std::printf("%-36s %7.2f s  peak %.3f  loop jump %.4f (typical step %.4f)\n", p.c_str(), s.seconds, s.peak,
                    s.loopJump, s.typicalStep);
    }
}

}  // namespace

int main(int argc, char** argv) {
    datagen::Sources sources;
    std::filesystem::path out;
    bool report = false;
    bool usage = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--report")
            report = true;
        else if (option == "--art" && hasValue)
            sources.artDir = argv[++i];
        else if (option == "--music" && hasValue)
            sources.musicDir = argv[++i];
        else if (option == "--out" && hasValue)
            out = argv[++i];
        else
            usage = true;
    }
    if (usage || sources.artDir.empty() || sources.musicDir.empty() || out.empty()) {
        std::fprintf(stderr, "usage: murukuno_datagen --art DIR --music DIR --out GAME_DIR [--report]\n");
        return 2;
    }
    try {
        const auto files = datagen::generateAll(sources);
        datagen::writeAll(files, out);
        if (report) {
            printReport(files);
            const auto sounds = datagen::measureSounds(files);
            std::fputs(datagen::balanceReport(sounds).c_str(), stdout);
            const auto problems = datagen::balanceProblems(sounds);
            for (const auto& problem : problems) std::fprintf(stderr, "murukuno_datagen: %s\n", problem.c_str());
            if (!problems.empty()) return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "murukuno_datagen: %s\n", e.what());
        return 1;
    }
    return 0;
}
