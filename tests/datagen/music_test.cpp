/*
 * Tests the score text format read by Score::parse, rendering with renderScore, and the game's
 * music tracks. Parsing is checked step by step for notes, holds, rests and drums, and for errors
 * tagged with file and line. Rendering is checked for its length and for a held note that stays
 * loud. Each track in musicTracks is checked for length, level and a smooth loop seam, both as
 * rendered and after an MP3 encode and decode.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "audio_probe.h"
#include "generate.h"
#include "loudness.h"
#include "music.h"

namespace datagen {
namespace {

TEST(Score, ParsesNotesHoldsRestsAndDrums) {
    const Score score = Score::parse(
        "tempo 120   # two beats a second\n"
        "steps 2\n"
        "voice lead square 0.5 0.2\n"
        "voice kit drums 0 0.3\n"
        "pattern A\n"
        "lead A4 - . F#5\n"
        "lead Bb3 C8 . .\n"
        "kit  k . s h\n"
        "kit  o . . .\n"
        "end\n"
        "play A A\n",
        "tune.txt");
    // tempo 120 is half a second per beat, and steps 2 splits each beat in two, giving 0.25 s per
    // step. Each voice line has 4 steps, so each voice has 8 over its two lines, and "play A A"
    // plays them twice: 16 steps.
    EXPECT_DOUBLE_EQ(score.secondsPerStep(), 0.25);
    EXPECT_EQ(score.totalSteps(), 16);
    const auto& lead = score.patterns.at("A").at("lead");
    ASSERT_EQ(lead.size(), 8u);
    // A note, '-' and '.' each fill one step, and the two lead lines join into a single sequence
    // of eight.
    EXPECT_EQ(lead[0].kind, Step::Note);
    // A4 is MIDI 69. F#5 gives 78, Bb3 gives 58 and C8 gives 108.
    EXPECT_EQ(lead[0].midi, 69);
    EXPECT_EQ(lead[1].kind, Step::Hold);
    EXPECT_EQ(lead[2].kind, Step::Rest);
    EXPECT_EQ(lead[3].midi, 78);  // a sharp inside a word is not a comment
    EXPECT_EQ(lead[4].midi, 58);
    EXPECT_EQ(lead[5].midi, 108);
    // A drum step keeps the drum's letter as a character code in midi.
    EXPECT_EQ(score.patterns.at("A").at("kit")[2].midi, 's');
}

TEST(Score, ReportsFaultsWithFileAndLine) {
    const std::string head = "voice lead square 0.5 0.2\nvoice kit drums 0 0.3\npattern A\n";  // lines 1-3
    const struct {
        const char* what;
        std::string body;
        const char* expected;
    } cases[] = {
        {"unequal voices", "lead C4 D4\nkit k\nend\nplay A\n", "tune.txt:6: voices of pattern A differ"},
        {"not a note", "lead C4 H4\nend\n", "tune.txt:4: not a note: H4"},
        {"unknown drum", "kit k x\nend\n", "tune.txt:4: unknown drum x"},
        {"unknown voice", "flute C4\nend\n", "tune.txt:4: no voice flute"},
        {"pattern never ended", "lead C4\nplay A\n", "tune.txt:5: no finished pattern A"},
        {"nothing to play", "lead C4\nend\n", "nothing to play"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Score::parse(head + c.body, "tune.txt");
            ADD_FAILURE() << "no error";
        } catch (const ScoreError& e) {
            // The expected text is matched as a substring, so the message may carry more text
            // around it.
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

TEST(Score, RenderedLengthFollowsTempoAndAHeldNoteSoundsThroughout) {
    const Score score =
        Score::parse("tempo 60\nsteps 1\nvoice v triangle 0 0.5\npattern A\nv A4 - - -\nend\nplay A\n", "t.txt");
    // tempo 60 with one step per beat is 1 s per step, so four steps at 8000 Hz give 32000
    // samples.
    const Pcm pcm = renderScore(score, 8000);
    ASSERT_EQ(pcm.samples.size(), 4u * 8000u);
    // Loud in every second of the held note, not just at its start.
    const int peak = static_cast<int>(analyse(pcm).peak * 32768.0);
    // analyse gives the peak as a fraction of full scale; multiplied by 32768 it is in sample
    // units.
    ASSERT_GT(peak, 1000);
    // Only the first three seconds are checked. Each must reach 70 % of the overall peak, for
    // example above 700 when the peak is 1000.
    for (int second = 0; second < 3; ++second) {
        int loudest = 0;
        for (int i = 0; i < 8000; ++i)
            loudest =
                std::max(loudest, std::abs(static_cast<int>(pcm.samples[static_cast<std::size_t>(second * 8000 + i)])));
        EXPECT_GT(loudest, peak * 7 / 10) << "second " << second;
    }
}

// Every track: 30 to 60 seconds, no clipping, and a loop seam that is no
// rougher than the music itself, both as synthesised and after MP3 round trip.
TEST(Music, TracksLoopCleanlyWithinLengthAndLevel) {
    for (const MusicTrack& track : musicTracks()) {
        SCOPED_TRACE(track.fileName);
        const Score score = Score::load(std::string(DATAGEN_SOURCE_DIR "/music/") + track.scoreName);
        const Pcm pcm = renderScore(score, MusicSampleRate);
        const AudioStats raw = analyse(pcm);
        EXPECT_GE(raw.seconds, 30.0);
        EXPECT_LE(raw.seconds, 60.0);
        // The peak may pass the ceiling by at most 0.001 of full scale.
        EXPECT_LT(raw.peak, fromDb(CeilingDb) + 0.001);
        // Measured as heard, the median must lie within 0.1 dB of MusicDb.
        EXPECT_NEAR(measure(asHeard(pcm)).medianDb, MusicDb, 0.1);
        // loopJump must stay under twice the typicalStep of the raw render.
        EXPECT_LT(raw.loopJump, 2.0 * raw.typicalStep);

        const Pcm decoded = decodeMp3(encodeMp3(pcm));
        EXPECT_EQ(decoded.sampleRate, MusicSampleRate);
        // The Info tag lets the decoder drop the encoder's delay and padding exactly.
        EXPECT_EQ(decoded.samples.size(), pcm.samples.size());
        EXPECT_LT(analyse(decoded).peak, 0.999);
        // The decoded seam is held to the raw render's typicalStep, not to the decoded one.
        EXPECT_LT(analyse(decoded).loopJump, 2.0 * raw.typicalStep);
    }
}

}  // namespace
}  // namespace datagen
