/*
 * Builds the files the mini-game tests load and runs the headless kit around them. WriteBmp and
 * WriteWav assemble little-endian headers and data through PutU16 and PutU32. SheetColour paints
 * each cut region of the 320x720 sheet in one flat colour, and Rgb565 gives the value ReadPixel
 * reports for such a colour. SetUp writes the files into a fresh temporary folder, makes it the
 * working directory, then starts the kit and resets the globals. TearDown shuts the kit down,
 * restores the directory and deletes the folder.
 */
#include "mini_game_fixture.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "game/base/keys.h"
#include "game/base/message_log.h"
#include "game/base/sound.h"
#include "platform/kit.h"
#include "random/sfmt.h"

namespace minigame_test {
namespace {

// Writes the low byte first; the casts drop everything above bit 15.
void PutU16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good()) << path;
}

bool Inside(int x, int y, int left, int top, int width, int height) {
    return x >= left && x < left + width && y >= top && y < top + height;
}

}  // namespace

// Keeps the top 5 bits of red and blue and the top 6 of green. RingBack {200, 40, 40} gives (25 <<
// 11) | (10 << 5) | 5 = 51525.
int Rgb565(Rgb colour) { return ((colour.r >> 3) << 11) | ((colour.g >> 2) << 5) | (colour.b >> 3); }

void WriteBmp(const std::filesystem::path& path, int width, int height, const std::function<Rgb(int, int)>& colourAt) {
    // Each row of 3-byte pixels is padded to a multiple of 4 bytes: width 320 needs 960 bytes,
    // width 10 would need 30 rounded up to 32.
    const auto rowBytes = static_cast<std::uint32_t>((width * 3 + 3) & ~3);
    const auto imageBytes = rowBytes * static_cast<std::uint32_t>(height);
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    // The file size is the 54 header bytes (14 for the file header, 40 for the info header) plus
    // the pixel data, matching the pixel offset of 54 written next.
    PutU32(out, 54 + imageBytes);
    PutU32(out, 0);
    PutU32(out, 54);
    PutU32(out, 40);
    PutU32(out, static_cast<std::uint32_t>(width));
    PutU32(out, static_cast<std::uint32_t>(height));
    PutU16(out, 1);
    PutU16(out, 24);
    PutU32(out, 0);
    PutU32(out, imageBytes);
    PutU32(out, 2835);
    PutU32(out, 2835);
    PutU32(out, 0);
    PutU32(out, 0);
    // A positive height means the rows are stored bottom-up, and each pixel is stored as blue,
    // green, red.
    for (int y = height - 1; y >= 0; --y) {
        std::size_t written = 0;
        for (int x = 0; x < width; ++x) {
            const Rgb c = colourAt(x, y);
            out.push_back(static_cast<std::uint8_t>(c.b));
            out.push_back(static_cast<std::uint8_t>(c.g));
            out.push_back(static_cast<std::uint8_t>(c.r));
            written += 3;
        }
        for (; written < rowBytes; ++written) {
            out.push_back(0);
        }
    }
    WriteBytes(path, out);
}

void WriteWav(const std::filesystem::path& path, int milliseconds) {
    constexpr std::uint32_t rate = 22050;
    // 500 ms at 22050 Hz gives 11025 samples and 22050 data bytes. The RIFF size, 36 plus the
    // data, counts everything after the first 8 bytes.
    const auto samples = rate * static_cast<std::uint32_t>(milliseconds) / 1000;
    std::vector<std::uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    PutU32(out, 36 + samples * 2);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutU32(out, 16);
    PutU16(out, 1);  // PCM
    PutU16(out, 1);  // mono
    PutU32(out, rate);
    // Byte rate rate * 2 and block align 2 follow from one 16-bit channel.
    PutU32(out, rate * 2);
    PutU16(out, 2);
    PutU16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutU32(out, samples * 2);
    for (std::uint32_t i = 0; i < samples; ++i) {
        // The level flips every 20 samples between 0x2000 and 0xE000, which is negative when read
        // as signed 16-bit.
        PutU16(out, (i / 20) % 2 ? 0x2000 : 0xE000);  // a square wave
    }
    WriteBytes(path, out);
}

Rgb SheetColour(int x, int y) {
    // Regions are tested in order, and any pixel outside them gets the transparent key.
    // ThrowerCells[x / 16] gives each 16-wide thrower cell its own colour.
    if (Inside(x, y, 0, 0, 128, 16)) return RingBack;
    if (Inside(x, y, 0, 16, 128, 16)) return RingFront;
    if (Inside(x, y, 0, 64, 64, 64)) return Peg;
    if (Inside(x, y, 0, 160, 64, 16)) return ThrowerCells[x / 16];
    if (Inside(x, y, 0, 176, 16, 16)) return TryIcon;
    if (Inside(x, y, 0, 240, 320, 240)) return PlayBackground;
    if (Inside(x, y, 0, 480, 320, 240)) return IntroBackground;
    return TransparentKey;
}

// Down flags are cleared and then set for the given records. pressed and released come from
// comparing against wasDown, so holding the same key in two calls reports pressed only in the
// first.
void HoldKeys(std::initializer_list<int> records) {
    for (CKeyState& key : keys) {
        key.down = 0;
    }
    for (int record : records) {
        keys[record].down = 1;
    }
    for (CKeyState& key : keys) {
        key.pressed = key.down && !key.wasDown;
        key.released = !key.down && key.wasDown;
        key.wasDown = key.down;
    }
}

void MiniGameTest::SetUp() {
    previousDirectory = std::filesystem::current_path();
    // mkdtemp replaces the XXXXXX in the writable buffer and returns nullptr on failure, so the
    // assertion stops the test before any file is written.
    std::string pattern = (std::filesystem::temp_directory_path() / "minigame-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    std::filesystem::create_directory(folder / "dat");
    WriteBmp(folder / "dat" / "bmp_ve.bmp", 320, 720, SheetColour);
    for (const char* name : {"hit_p08_b.wav", "mecha27.wav", "swing37_a.wav", "beep14.wav", "bell02.wav"}) {
        WriteWav(folder / "dat" / name, 500);
    }
    // The game and the tests open relative names, which are resolved inside the folder once it is
    // the working directory.
    std::filesystem::current_path(folder);

    SetScreenMode(320, 240, 16, 60);
    ASSERT_EQ(InitializeSystem(), 0);
    // The transparent colour matches what SheetColour paints outside its regions.
    SetTransparentColor(TransparentKey.r, TransparentKey.g, TransparentKey.b);
    SetDrawTarget(BackScreen);
    ClearDrawTarget();
    // A fixed seed makes any random draws the same on every run.
    RandSeed(12345);
    ClearMessages();
    for (CKeyState& key : keys) {
        key = CKeyState{};
    }
    // Handles of an earlier test died with its kit; no music is loaded unless a test does.
    for (int& track : musicHandles) {
        track = -1;
    }
}

void MiniGameTest::TearDown() {
    ShutDownSystem();
    // The directory is restored before remove_all, so the process is not left inside a deleted
    // folder.
    std::filesystem::current_path(previousDirectory);
    std::filesystem::remove_all(folder);
}

}  // namespace minigame_test
