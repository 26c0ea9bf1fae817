#include "minigame/pict_cut.h"

#include "platform/kit.h"

CDXLPicts::CDXLPicts(std::int32_t count_, std::int32_t x_, std::int32_t y_, std::int32_t columns_, std::int32_t width_,
                     std::int32_t height_, std::int32_t table_)
    : count(count_), x(x_), y(y_), columns(columns_), width(width_), height(height_), table(table_) {}

std::int32_t CDXLPicts::GetTable() const { return table; }

std::int32_t CDXLPicts::Cut(int source, int* cells) const {
    // A descriptor that would write past its table, divide by zero or name a table that
    // does not exist is refused whole rather than cut in part.
    if (count <= 0 || count > PictTableSize || columns < 1 || table < 0 || table >= PictTableCount ||
        cells == nullptr) {
        return 0;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        cells[i] = DeriveGraphic((i % columns) * width + x, (i / columns) * height + y, width, height, source);
    }
    return count;
}

CPictTable::CPictTable() {
    for (int& cell : cells) {
        cell = -1;
    }
}

int CPictTable::Get(int index) const {
    if (index < 0) {
        return cells[0];
    }
    if (index >= PictTableSize) {
        return -1;
    }
    return cells[index];
}
