/*
 * Turns the text art format into palettes and character grids, and renders those grids into
 * images. parse walks the lines once. A palette line opens the palette that later colour lines
 * fill, and a sprite line consumes the rows after it, checking each character against the first
 * palette. ArtBook::sprite looks each cell up in the chosen palette and falls back to the first
 * one. ArtLibrary loads every .txt file of a folder in sorted path order and refuses a sprite name
 * that two books share, so a lookup finds at most one book.
 */
#include "art_book.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace datagen {

namespace {

// Strips spaces, tabs and the carriage return of a CRLF line from the end; trim strips only spaces
// and tabs from the front.
std::string_view trimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

std::string_view trim(std::string_view s) {
    s = trimRight(s);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    return s;
}

// Splits on runs of spaces and tabs, so "k  =\t1" gives three words; an empty or blank string
// gives none.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

// True only when the whole text is a decimal number that fits an int: "16" and "-3" pass, while
// "16px", "" and "+1" fail; the sign is left to the caller's range checks.
bool toInt(std::string_view s, int& value) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc{} && end == s.data() + s.size();
}

}  // namespace

ArtError::ArtError(const std::string& file, int line, const std::string& message)
    : std::runtime_error(file + ":" + std::to_string(line) + ": " + message), file_(file), line_(line) {}

// Error line numbers count from 1 and include blank and comment lines.
ArtBook ArtBook::parse(std::string_view text, const std::string& fileName) {
    ArtBook book;
    book.fileName_ = fileName;

    std::vector<std::string_view> lines;
    // Splits at each newline and keeps empty lines so numbering stays right: "a\nb" gives two
    // lines, "a\n" gives "a" and an empty last line, and empty text gives one empty line.
    for (std::size_t pos = 0; pos <= text.size();) {
        const std::size_t nl = text.find('\n', pos);
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        lines.push_back(text.substr(pos, end - pos));
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }

    // The palette that colour lines go into; it is empty until the first palette line.
    std::string palette;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int lineNo = static_cast<int>(i) + 1;
        const std::string_view line = trim(lines[i]);
        // Past this point trimmed lines are non-empty, so words yields at least one word and w[0]
        // exists.
        if (line.empty() || line.front() == '#') continue;
        const auto w = words(line);

        if (w[0] == "palette") {
            if (w.size() != 2) throw ArtError(fileName, lineNo, "expected: palette NAME");
            palette = std::string(w[1]);
            if (book.palettes_.count(palette) != 0)
                throw ArtError(fileName, lineNo, "palette defined twice: " + palette);
            // The first palette named becomes the default, the one that sprites are checked
            // against and that sprite() falls back on.
            if (book.defaultPalette_.empty()) book.defaultPalette_ = palette;
            // Every palette starts with '.' as the colour key, so '.' is always a known character.
            book.palettes_[palette]['.'] = ColourKey;
        } else if (w[0] == "sprite") {
            int width = 0;
            int height = 0;
            // The size word is split at its first 'x': "16x8" gives width 16 and height 8, while
            // "16x", "x8" or a missing third word fail.
            const std::size_t x = w.size() == 3 ? w[2].find('x') : std::string_view::npos;
            if (x == std::string_view::npos || !toInt(w[2].substr(0, x), width) || !toInt(w[2].substr(x + 1), height) ||
                width <= 0 || height <= 0) {
                throw ArtError(fileName, lineNo, "expected: sprite NAME WIDTHxHEIGHT");
            }
            const std::string name(w[1]);
            if (book.sprites_.count(name) != 0) throw ArtError(fileName, lineNo, "sprite defined twice: " + name);
            // Sprite characters are checked against the default palette, so one must exist first.
            if (book.defaultPalette_.empty()) throw ArtError(fileName, lineNo, "sprite before any palette");
            const auto& colours = book.palettes_.at(book.defaultPalette_);
            Grid grid{width, height, {}};
            for (int row = 0; row < height; ++row) {
                // Rows are the lines right after the sprite line, and they advance the outer index
                // so the outer loop resumes after the last row. A blank line among them ends the
                // sprite early, and a comment line there is read as a row and fails on its '#'.
                ++i;
                const int rowLineNo = static_cast<int>(i) + 1;
                // Past the end of the text the row reads as empty, giving the "ends after" error
                // with a line number one past the last line.
                const std::string_view cells = i < lines.size() ? trim(lines[i]) : std::string_view{};
                if (cells.empty()) {
                    throw ArtError(fileName, rowLineNo,
                                   "sprite " + name + " ends after " + std::to_string(row) + " of " +
                                       std::to_string(height) + " rows");
                }
                // Trailing spaces were trimmed, so the width counts up to the last visible
                // character; an interior space is counted and then fails the palette check.
                if (static_cast<int>(cells.size()) != width) {
                    throw ArtError(fileName, rowLineNo,
                                   "row of " + std::to_string(cells.size()) + " characters in sprite " + name +
                                       ", expected " + std::to_string(width));
                }
                for (const char c : cells) {
                    if (colours.count(c) == 0) {
                        throw ArtError(fileName, rowLineNo,
                                       std::string("unknown character '") + c + "' in sprite " + name);
                    }
                }
                grid.rows.emplace_back(cells);
            }
            book.sprites_[name] = std::move(grid);
            book.order_.push_back(name);
        } else if (w.size() == 5 && w[0].size() == 1 && w[1] == "=") {
            if (palette.empty()) throw ArtError(fileName, lineNo, "colour outside a palette");
            const char c = w[0][0];
            // '#' would start a comment line and '.' is always the key, so neither can be given a
            // colour.
            if (c == '.' || c == '#')
                throw ArtError(fileName, lineNo, std::string("character '") + c + "' is reserved");
            // A later palette may only recolour characters the default palette already has, which
            // keeps every sprite renderable through any palette; the default palette itself may
            // add new characters.
            if (palette != book.defaultPalette_ && book.palettes_.at(book.defaultPalette_).count(c) == 0) {
                throw ArtError(fileName, lineNo, std::string("character '") + c + "' is not in the first palette");
            }
            int rgb[3] = {};
            for (int k = 0; k < 3; ++k) {
                if (!toInt(w[2 + k], rgb[k]) || rgb[k] < 0 || rgb[k] > 255) {
                    throw ArtError(fileName, lineNo, "colour channel must be 0 to 255");
                }
            }
            const Rgb colour{static_cast<std::uint8_t>(rgb[0]), static_cast<std::uint8_t>(rgb[1]),
                             static_cast<std::uint8_t>(rgb[2])};
            // Rejecting the key's colour keeps '.' the only character that renders as the key.
            if (colour == ColourKey) throw ArtError(fileName, lineNo, "colour is the transparent key; use '.'");
            // Giving a character a colour twice in one palette keeps the last colour.
            book.palettes_[palette][c] = colour;
        } else {
            throw ArtError(fileName, lineNo, "unrecognised line: " + std::string(line));
        }
    }
    return book;
}

ArtBook ArtBook::load(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ArtError(path.string(), 0, "cannot open");
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str(), path.filename().string());
}

Image ArtBook::sprite(const std::string& name, const std::string& palette) const {
    const auto found = sprites_.find(name);
    if (found == sprites_.end()) throw ArtError(fileName_, 0, "no sprite " + name);
    // The default palette holds every character any grid uses, so base.at never misses; a named
    // palette only needs the characters it recolours.
    const auto& base = palettes_.at(defaultPalette_);
    const std::map<char, Rgb>* chosen = &base;
    if (!palette.empty()) {
        const auto p = palettes_.find(palette);
        if (p == palettes_.end()) throw ArtError(fileName_, 0, "no palette " + palette);
        chosen = &p->second;
    }
    const Grid& grid = found->second;
    Image out(grid.width, grid.height);
    for (int y = 0; y < grid.height; ++y) {
        for (int x = 0; x < grid.width; ++x) {
            const char c = grid.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            const auto own = chosen->find(c);
            out.set(x, y, own != chosen->end() ? own->second : base.at(c));
        }
    }
    return out;
}

// Names come in the order their sprite lines appear in the file, not in the sorted order of
// sprites_.
std::vector<std::string> ArtBook::spriteNames() const { return order_; }

ArtLibrary::ArtLibrary(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    // Only regular .txt files directly in the folder count; subfolders are not searched.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".txt") files.push_back(entry.path());
    }
    // Sorting makes the load order, and so which file a duplicate error names, the same on every
    // run.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) add(ArtBook::load(file));
}

// Every name is checked before the book is stored, so a rejected book leaves the library
// unchanged; a name repeated inside one book never reaches here because parse rejects it.
void ArtLibrary::add(ArtBook book) {
    for (const auto& name : book.spriteNames()) {
        for (const auto& other : books_) {
            if (other.has(name)) {
                throw ArtError(book.fileName(), 0, "sprite " + name + " is also defined in " + other.fileName());
            }
        }
    }
    books_.push_back(std::move(book));
}

bool ArtLibrary::has(const std::string& name) const {
    return std::any_of(books_.begin(), books_.end(), [&](const ArtBook& b) { return b.has(name); });
}

Image ArtLibrary::sprite(const std::string& name, const std::string& palette) const {
    for (const auto& book : books_) {
        if (book.has(name)) return book.sprite(name, palette);
    }
    throw ArtError("art", 0, "no sprite named " + name);
}

}  // namespace datagen
