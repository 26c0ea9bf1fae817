#include "pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

namespace datagen {

namespace {

// A backdrop must never hit the transparent key by accident.
Rgb solid(Rgb c) { return c == ColourKey ? Rgb{72, 108, 108} : c; }

// Small fixed-seed generator for scattering stars and grass: same art every build.
class Scatter {
public:
    explicit Scatter(std::uint32_t seed) : state_(seed) {}
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }

private:
    std::uint32_t state_;
};

void verticalGradient(Image& img, int x, int y, int w, int h, Rgb top, Rgb bottom) {
    for (int row = 0; row < h; ++row) {
        const double t = h > 1 ? static_cast<double>(row) / (h - 1) : 0.0;
        img.fillRect(x, y + row, w, 1, solid(mix(top, bottom, t)));
    }
}

void fillEllipse(Image& img, double cx, double cy, double rx, double ry, Rgb colour) {
    for (int y = static_cast<int>(cy - ry) - 1; y <= static_cast<int>(cy + ry) + 1; ++y) {
        for (int x = static_cast<int>(cx - rx) - 1; x <= static_cast<int>(cx + rx) + 1; ++x) {
            const double dx = (x + 0.5 - cx) / rx;
            const double dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy <= 1.0) img.plot(x, y, colour);
        }
    }
}

// Recolours every opaque pixel of a sprite.
Image tinted(const Image& src, Rgb colour) {
    Image out = src;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            if (out.at(x, y) != ColourKey) out.set(x, y, colour);
    return out;
}

// Draws a sprite scaled up with a dark rim of the given width around it.
void blitOutlined(Image& target, const Image& sprite, int x, int y, int scale, Rgb outline, int rim) {
    const Image silhouette = tinted(sprite, outline);
    for (int dy = -rim; dy <= rim; ++dy)
        for (int dx = -rim; dx <= rim; ++dx)
            if (dx != 0 || dy != 0) target.blit(silhouette, x + dx, y + dy, scale);
    target.blit(sprite, x, y, scale);
}

std::string glyphName(char c) {
    static const std::map<char, std::string> names = {{'!', "bang"}, {',', "comma"}, {'.', "dot"}};
    const auto found = names.find(c);
    return "glyph_" + (found != names.end() ? found->second : std::string(1, c));
}

void rollingHills(Image& img, int baseY, int amplitude, double wavelength, double phase, Rgb colour) {
    for (int x = 0; x < img.width(); ++x) {
        const double h = amplitude * (0.5 + 0.5 * std::sin(x / wavelength + phase)) +
                         amplitude * 0.3 * std::sin(x / (wavelength * 0.37) + phase * 2.0);
        const int top = baseY - static_cast<int>(h);
        img.fillRect(x, top, 1, img.height() - top, solid(colour));
    }
}

void stars(Image& img, int count, int maxY, std::uint32_t seed) {
    Scatter s(seed);
    for (int i = 0; i < count; ++i) {
        const int x = s.below(img.width());
        const int y = s.below(maxY);
        // The top-right corner carries text on both screens that have stars.
        if (x >= 244 && y < 26) continue;
        const bool bright = s.below(5) == 0;
        img.plot(x, y, bright ? Rgb{255, 255, 220} : Rgb{170, 170, 210});
        if (bright) {
            img.plot(x - 1, y, Rgb{140, 140, 190});
            img.plot(x + 1, y, Rgb{140, 140, 190});
            img.plot(x, y - 1, Rgb{140, 140, 190});
            img.plot(x, y + 1, Rgb{140, 140, 190});
        }
    }
}

}  // namespace

int letteringWidth(const std::string& text, int scale) {
    return text.empty() ? 0 : (static_cast<int>(text.size()) * 6 - 1) * scale;
}

void drawLettering(Image& target, const ArtLibrary& art, const std::string& text, int x, int y, int scale, Rgb fill,
                   Rgb outline) {
    // Outline first for the whole line, so no letter's rim covers its neighbour.
    for (int pass = 0; pass < 2; ++pass) {
        int cx = x;
        for (const char c : text) {
            if (c != ' ') {
                const Image glyph = art.sprite(glyphName(c));
                if (pass == 0) {
                    const Image rim = tinted(glyph, outline);
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) target.blit(rim, cx + dx * scale, y + dy * scale, scale);
                } else {
                    target.blit(tinted(glyph, fill), cx, y, scale);
                }
            }
            cx += 6 * scale;
        }
    }
}

Image buildGameOver(const ArtLibrary& art) {
    Image img(320, 240);
    verticalGradient(img, 0, 0, 320, 240, {10, 4, 20}, {60, 10, 24});
    stars(img, 40, 120, 0x9a3e11u);
    // A grave mound with the fallen girl beside her toppled pumpkin hat.
    fillEllipse(img, 160, 214, 190, 40, {34, 18, 30});
    fillEllipse(img, 160, 216, 150, 28, {46, 26, 40});
    const std::string words = "GAME OVER";
    const int scale = 4;
    drawLettering(img, art, words, (320 - letteringWidth(words, scale)) / 2, 56, scale, {236, 60, 60}, {40, 0, 10});
    blitOutlined(img, art.sprite("girl_dead1"), 160 - 32, 134, 4, {20, 10, 16}, 2);
    return img;
}

Image buildTitle(const ArtLibrary& art) {
    Image img(320, 240);
    verticalGradient(img, 0, 0, 320, 170, {8, 10, 40}, {70, 36, 90});
    stars(img, 90, 150, 0x51a7e5u);
    // A crescent moon on the right, under the lettering.
    fillEllipse(img, 284, 104, 15, 15, {250, 236, 170});
    fillEllipse(img, 291, 99, 13, 13, solid(mix({8, 10, 40}, {70, 36, 90}, 104.0 / 170.0)));
    rollingHills(img, 160, 14, 31.0, 1.0, {38, 24, 56});
    rollingHills(img, 168, 8, 19.0, 2.5, {26, 16, 40});
    // Below the hills: calm, dark ground for the menu and the high score.
    verticalGradient(img, 0, 168, 320, 72, {22, 14, 34}, {8, 6, 14});

    // "ムルクノ" in large shaded letters.
    const char* kana[] = {"kana_mu", "kana_ru", "kana_ku", "kana_no"};
    const int scale = 4;
    const int letter = 16 * scale;
    const int gap = 4;
    int x = (320 - (4 * letter + 3 * gap)) / 2;
    const int top = 12;
    for (const char* name : kana) {
        const Image shape = art.sprite(name);
        Image shaded = shape;
        for (int y = 0; y < shape.height(); ++y) {
            const double t = static_cast<double>(y) / (shape.height() - 1);
            for (int sx = 0; sx < shape.width(); ++sx)
                if (shape.at(sx, y) != ColourKey) shaded.set(sx, y, mix({255, 236, 120}, {240, 110, 20}, t));
        }
        img.blit(tinted(shape, {20, 6, 20}), x + 3, top + 4, scale);  // drop shadow
        blitOutlined(img, shaded, x, top, scale, {60, 20, 10}, 2);
        x += letter + gap;
    }

    // The heroine between a skeleton and a snail, on the hill line.
    blitOutlined(img, art.sprite("girl_stand"), 160 - 24, 106, 3, {12, 8, 20}, 1);
    blitOutlined(img, art.sprite("skeleton1"), 70, 122, 2, {12, 8, 20}, 1);
    blitOutlined(img, art.sprite("snail1"), 218, 122, 2, {12, 8, 20}, 1);
    return img;
}

namespace {

// The ring seen from the side: an ellipse 128 x 32, cut at its middle row into
// the far half (drawn behind the peg) and the near half (drawn in front). Its
// hole is the inner 96 pixels that a hit must bring round the peg's base plate,
// so what looks like a ringer is one.
Image ring() {
    constexpr double cx = 64.0, cy = 16.0;
    constexpr double outerX = 63.8, outerY = 15.8, innerX = 48.0, innerY = 11.0;
    const auto inBand = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= 128 || y >= 32) return false;
        const double dx = x + 0.5 - cx;
        const double dy = y + 0.5 - cy;
        const double outer = dx * dx / (outerX * outerX) + dy * dy / (outerY * outerY);
        const double inner = dx * dx / (innerX * innerX) + dy * dy / (innerY * innerY);
        return outer <= 1.0 && inner >= 1.0;
    };
    Image out(128, 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 128; ++x) {
            if (!inBand(x, y)) continue;
            // Candy stripes wound around the rope, twelve of each colour.
            const double angle = std::atan2((y + 0.5 - cy) / outerY, (x + 0.5 - cx) / outerX);
            const bool red =
                static_cast<int>(std::floor((angle + 3.14159265358979) / (2 * 3.14159265358979) * 24.0)) % 2 == 0;
            Rgb c = red ? Rgb{226, 36, 40} : Rgb{252, 248, 240};
            const bool edge = !inBand(x - 1, y) || !inBand(x + 1, y) || !inBand(x, y - 1) || !inBand(x, y + 1);
            const bool lit = inBand(x, y - 1) && !inBand(x, y - 2);  // just under the band's upper rim
            if (edge)
                c = Rgb{70, 20, 30};
            else if (lit)
                c = mix(c, {255, 255, 255}, 0.45);
            if (y < 16) c = mix(c, {30, 20, 40}, 0.3);  // the far side lies in shade
            out.set(x, y, solid(c));
        }
    }
    return out;
}

Image peg() {
    Image out(64, 64);
    // A round wooden base plate, level with the ground at its middle row, as
    // wide as the inner 48 pixels that a ring must enclose.
    fillEllipse(out, 32, 58, 24, 5.5, {70, 40, 20});
    fillEllipse(out, 32, 57, 23, 4.5, {150, 96, 50});
    fillEllipse(out, 32, 56.5, 20, 3.2, {182, 122, 66});
    // The post, lit from the left.
    for (int y = 8; y < 57; ++y) {
        for (int x = 27; x < 37; ++x) {
            Rgb c = x == 27 || x == 36 ? Rgb{60, 34, 16} : mix({230, 176, 110}, {140, 86, 40}, (x - 28) / 8.0);
            out.set(x, y, c);
        }
    }
    fillEllipse(out, 32, 8, 6, 4, {60, 34, 16});
    fillEllipse(out, 32, 8, 5, 3, {236, 190, 120});
    // A red band near the top, as on a target post.
    for (int y = 14; y < 19; ++y)
        for (int x = 28; x < 36; ++x) out.set(x, y, mix({240, 70, 60}, {170, 30, 30}, (x - 28) / 8.0));
    return out;
}

Image meadow(const ArtLibrary& art, bool intro) {
    Image img(320, 240);
    verticalGradient(img, 0, 0, 320, 170, {120, 190, 250}, {210, 236, 255});
    // Soft clouds.
    for (const auto& [cx, cy, r] : {std::tuple{60.0, 40.0, 14.0},
                                    {80.0, 36.0, 18.0},
                                    {100.0, 42.0, 12.0},
                                    {230.0, 60.0, 12.0},
                                    {248.0, 54.0, 16.0},
                                    {266.0, 62.0, 11.0}}) {
        fillEllipse(img, cx, cy, r * 1.4, r, {250, 252, 255});
    }
    rollingHills(img, 150, 20, 40.0, 0.3, {150, 200, 130});
    rollingHills(img, 166, 10, 23.0, 1.7, {110, 176, 96});
    // The ground line on which the ring lands is y 170: grass, then a light
    // sandy field that keeps black text readable.
    img.fillRect(0, 168, 320, 8, solid({84, 156, 70}));
    Scatter s(0x7e11a5u);
    for (int i = 0; i < 160; ++i) img.plot(s.below(320), 168 + s.below(8), {64, 130, 56});
    verticalGradient(img, 0, 176, 320, 64, {236, 222, 176}, {250, 242, 214});
    for (int i = 0; i < 120; ++i) img.plot(s.below(320), 178 + s.below(60), {222, 204, 160});
    if (intro) {
        const std::string title = "RING TOSS";
        drawLettering(img, art, title, (320 - letteringWidth(title, 4)) / 2, 70, 4, {255, 230, 80}, {90, 40, 10});
        const std::string line1 = "HOLD Z TO CHARGE,";
        const std::string line2 = "RELEASE TO THROW!";
        drawLettering(img, art, line1, (320 - letteringWidth(line1, 2)) / 2, 112, 2, {255, 255, 255}, {40, 40, 80});
        drawLettering(img, art, line2, (320 - letteringWidth(line2, 2)) / 2, 132, 2, {255, 255, 255}, {40, 40, 80});
    }
    return img;
}

}  // namespace

Image buildMiniGamePicture(const ArtLibrary& art) {
    Image img(320, 720);
    img.blit(ring(), 0, 0);
    img.blit(peg(), 0, 64);
    const char* thrower[] = {"thrower1", "thrower2", "thrower3", "thrower1"};
    for (int i = 0; i < 4; ++i) img.blit(art.sprite(thrower[i]), i * 16, 160);
    img.blit(art.sprite("try_icon"), 0, 176);
    img.blit(meadow(art, false), 0, 240, 1, false);
    img.blit(meadow(art, true), 0, 480, 1, false);
    return img;
}

}  // namespace datagen
