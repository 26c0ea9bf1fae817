#pragma once

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "image.h"

namespace datagen {

// A fault in an art file; what() reads "file:line: message".
class ArtError : public std::runtime_error {
public:
    ArtError(const std::string& file, int line, const std::string& message);
    const std::string& file() const { return file_; }
    int line() const { return line_; }

private:
    std::string file_;
    int line_;
};

// Pixel art kept as text: palettes map one character to a colour ('.' is always
// the colour key), sprites are grids of those characters.
//
//   # comment
//   palette day           the first palette is the default one
//   k = 24 20 28
//   palette night         later palettes may recolour any character of the first
//   k = 10 10 40
//   sprite name 16x16
//   ....kk..........      exactly 16 rows of 16 characters
class ArtBook {
public:
    static ArtBook parse(std::string_view text, const std::string& fileName);
    static ArtBook load(const std::filesystem::path& path);

    bool has(const std::string& sprite) const { return sprites_.count(sprite) != 0; }
    // Renders a sprite through a palette (empty name: the default one).
    Image sprite(const std::string& name, const std::string& palette = {}) const;
    std::vector<std::string> spriteNames() const;
    const std::string& fileName() const { return fileName_; }

private:
    struct Grid {
        int width = 0;
        int height = 0;
        std::vector<std::string> rows;
    };

    std::string fileName_;
    std::string defaultPalette_;
    std::map<std::string, std::map<char, Rgb>> palettes_;
    std::map<std::string, Grid> sprites_;
    std::vector<std::string> order_;
};

// Every art file of a folder, looked up by sprite name across all of them.
class ArtLibrary {
public:
    explicit ArtLibrary(const std::filesystem::path& folder);
    ArtLibrary() = default;
    // A sprite name may be defined in one file only.
    void add(ArtBook book);
    Image sprite(const std::string& name, const std::string& palette = {}) const;
    bool has(const std::string& name) const;

private:
    std::vector<ArtBook> books_;
};

}  // namespace datagen
