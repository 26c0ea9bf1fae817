#include "pictures.h"

#include <functional>
#include <string>
#include <vector>

namespace datagen {

namespace {

// Names of the floor grids; the 24 floors are these six, each plain and
// shaded, each as drawn and mirrored.
const std::vector<std::string> FloorGrids = {"floor_a", "floor_b", "floor_c", "floor_d", "floor_e", "floor_f"};

Image tileCell(const ArtLibrary& art, int i, const std::string& palette, const std::string& altPalette) {
    static const std::vector<std::string> blocks = {"block_a", "block_b", "block_c"};
    if (i >= 0 && i <= 5) return art.sprite(blocks[static_cast<std::size_t>(i % 3)], i < 3 ? palette : altPalette);
    if (i == 6 || i == 7) return art.sprite(blocks[static_cast<std::size_t>(i - 5)], palette);
    if (i == 8) return art.sprite("goal", palette);
    if (i == 16) return art.sprite("barrier", palette);
    // Walls: cells 9 to 15, and the same seven again for cells that no map uses.
    static const std::vector<std::pair<std::string, bool>> walls = {
        {"wall_a", false}, {"wall_b", false}, {"wall_c", false}, {"wall_d", false},
        {"wall_a", true},  {"wall_c", true},  {"wall_d", true}};
    const int w = (i < 16 ? i - 9 : i - 17) % 7;
    const auto& [name, mirrored] = walls[static_cast<std::size_t>(w)];
    Image cell = art.sprite(name, palette);
    return mirrored ? cell.mirrored() : cell;
}

Image floorCell(const ArtLibrary& art, int i, const std::string& palette, const std::string& shadePalette) {
    const int n = i % 24;
    const std::string& grid = FloorGrids[static_cast<std::size_t>(n % 6)];
    Image cell = art.sprite(grid, (n / 6) % 2 == 0 ? palette : shadePalette);
    return n >= 12 ? cell.mirrored() : cell;
}

Image playerCell(const ArtLibrary& art, int i) {
    static const std::vector<std::string> names = {"girl_stand", "girl_walk1",  "girl_walk2",  "girl_dead1",
                                                   "girl_dead2", "girl_cheer1", "girl_cheer2", "girl_stand"};
    return art.sprite(names[static_cast<std::size_t>(i % 8)]);
}

Image monsterCell(const ArtLibrary& art, int i) {
    static const std::vector<std::string> names = {"skeleton1", "skeleton2", "skeleton3", "snail1", "snail2", "snail3"};
    return art.sprite(names[static_cast<std::size_t>(i % 6)]);
}

const std::vector<std::string> Prizes = {"shrimp", "cat", "box", "book", "juice"};

Image prizeCell(const ArtLibrary& art, int i) { return art.sprite(Prizes[static_cast<std::size_t>(i % 5)]); }

// A trophy stands on a golden plinth that shows only where the thing leaves room.
Image onPlinth(const ArtLibrary& art, const Image& thing) {
    Image out = thing;
    const Image plinth = art.sprite("plinth");
    for (int y = 0; y < plinth.height(); ++y) {
        for (int x = 0; x < plinth.width(); ++x) {
            const int ty = out.height() - plinth.height() + y;
            if (plinth.at(x, y) != ColourKey && out.at(x, ty) == ColourKey) out.set(x, ty, plinth.at(x, y));
        }
    }
    return out;
}

Image trophyCell(const ArtLibrary& art, int i) {
    if (i < 5) return onPlinth(art, prizeCell(art, i));
    if (i == 5) return onPlinth(art, art.sprite("doll"));
    if (i == 6) return onPlinth(art, art.sprite("dango"));
    // Cell 8 stands for a trophy not yet earned; the spare cells show the same.
    return art.sprite("unknown");
}

}  // namespace

CellRect cellRect(const CutRecord& cut, int i) {
    const int columns = cut.columns < 1 ? 256 : cut.columns;
    return {(i % columns) * cut.width + cut.x, (i / columns) * cut.height + cut.y, cut.width, cut.height};
}

Image buildSheet(const ArtLibrary& art) {
    Image sheet(SheetWidth, SheetHeight);
    const std::function<Image(int)> cellsOfTable[9] = {
        [&](int i) { return playerCell(art, i); },
        [&](int i) { return tileCell(art, i, "", "alt"); },
        [&](int i) { return floorCell(art, i, "", "shade"); },
        [&](int i) { return monsterCell(art, i); },
        {},
        [&](int i) { return prizeCell(art, i); },
        [&](int i) { return trophyCell(art, i); },
        [&](int i) { return tileCell(art, i, "stage5", "stage5alt"); },
        [&](int i) { return floorCell(art, i, "stage5", "stage5shade"); },
    };
    for (const CutRecord& cut : SheetCuts) {
        if (!cellsOfTable[cut.table]) continue;
        for (int i = 0; i < cut.count; ++i) {
            const CellRect r = cellRect(cut, i);
            sheet.blit(cellsOfTable[cut.table](i), r.x, r.y);
        }
    }
    // The game-over picture's lowest rows share pixels with the top of tile
    // cells 20 to 39, which no map uses; the picture goes last so it stays whole.
    const CutRecord& gameOver = SheetCuts[4];
    sheet.blit(buildGameOver(art), gameOver.x, gameOver.y, 1, false);
    return sheet;
}

}  // namespace datagen
