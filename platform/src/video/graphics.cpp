// Pictures and drawing targets: the handle table, loading, deriving and the drawing calls.
#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "files/file_layer.h"
#include "image/decode.h"
#include "platform/inspect.h"
#include "platform/kit.h"
#include "video/raster.h"
#include "video/video.h"

namespace platform {
namespace {

// Pixels shared by a picture and every picture derived from it.
struct PixelStore {
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> colour;
    std::vector<std::uint8_t> coverage;   // empty when every pixel is opaque
    std::vector<std::uint16_t> keepMask;  // coverage as select masks; empty with coverage
};

struct Picture {
    std::shared_ptr<PixelStore> store;
    int x = 0;  // the picture's rectangle within the store
    int y = 0;
    int width = 0;
    int height = 0;
    // Only drawable pictures may become the draw target. CreateGraphic takes this from
    // createDrawable, loaded pictures get false, and DeriveGraphic copies it from its source.
    bool drawable = false;
    SourceView view;  // worked out once, when the picture is added: stores never move
};

// Handles carry the slot in their low 16 bits and a generation above it, so a handle
// kept after DeleteGraphic never reaches the picture that later takes its slot.
constexpr int SlotBits = 16;
// A handle is (generation << 16) | slot; for example slot 3 at generation 2 gives 131075.
constexpr int SlotCount = 1 << SlotBits;
// The largest generation, 32767, shifted by 16 bits still fits below the sign bit; the generation
// wraps to 0 after it.
constexpr int GenerationLimit = 1 << 15;  // keeps handles positive

struct Slot {
    int generation = 0;
    // Empty after DeleteGraphic or ClearTable, while the generation stays, so Find fails on the
    // old handle until Add refills the slot with a new generation.
    std::optional<Picture> picture;
};

struct Graphics {
    std::vector<Slot> slots;
    std::vector<int> freeSlots;
    // Counts filled slots, for LiveGraphicCount.
    int liveCount = 0;
    std::shared_ptr<PixelStore> backScreen;
    // Either BackScreen or a handle that Find must still resolve.
    int drawTarget = BackScreen;
    unsigned blendAlpha = 255;
    bool createDrawable = false;
    // Compared with a loaded image's 8-bit red, green and blue when it is added; a later change
    // does not affect pictures already loaded.
    std::uint8_t key[3] = {0, 0, 0};  // until SetTransparentColor: black
};

// Constant-initialised, so drawing calls reach it without a first-use check.
constinit Graphics graphics;

Graphics& State() { return graphics; }

std::shared_ptr<PixelStore> NewStore(int width, int height) {
    auto store = std::make_shared<PixelStore>();
    store->width = width;
    store->height = height;
    // Zero-filled, with no coverage, so a new picture is all-black and opaque.
    store->colour.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    return store;
}

// Coverage is fixed once a picture is loaded (only pictures without coverage can be drawn
// on), so a rectangle's kind never goes stale.
CoverageKind KindOf(const PixelStore& store, int x, int y, int width, int height) {
    if (store.coverage.empty()) {
        return CoverageKind::opaque;
    }
    // Any value strictly between 0 and 255 makes the rectangle partial at once. Both 0 and 255
    // make it binary, only 255 makes it opaque, and only 0 makes it hidden.
    bool anyShown = false;
    bool anyHidden = false;
    for (int row = y; row < y + height; ++row) {
        const std::uint8_t* coverage = store.coverage.data() +
                                       static_cast<std::size_t>(row) * static_cast<std::size_t>(store.width) +
                                       static_cast<std::size_t>(x);
        for (int column = 0; column < width; ++column) {
            if (coverage[column] != 0 && coverage[column] != 255) {
                return CoverageKind::partial;
            }
            anyShown = anyShown || coverage[column] == 255;
            anyHidden = anyHidden || coverage[column] == 0;
        }
    }
    if (anyShown && anyHidden) {
        return CoverageKind::binary;
    }
    return anyShown ? CoverageKind::opaque : CoverageKind::hidden;
}

Picture* Find(int handle) {
    Graphics& g = State();
    // Negative values, including the -1 that failed calls return, name nothing.
    if (handle < 0) {
        return nullptr;
    }
    const int slot = handle & (SlotCount - 1);
    const int generation = handle >> SlotBits;
    if (slot >= static_cast<int>(g.slots.size())) {
        return nullptr;
    }
    Slot& entry = g.slots[static_cast<std::size_t>(slot)];
    // A stale handle carries an older generation than its slot; an emptied slot has no picture.
    if (entry.generation != generation || !entry.picture) {
        return nullptr;
    }
    return &*entry.picture;
}

SourceView ViewOf(const Picture& picture);

int Add(Picture picture) {
    // The view is worked out before the picture moves into its slot. It points into the shared
    // store, which stays put, so the move does not invalidate it.
    picture.view = ViewOf(picture);
    Graphics& g = State();
    int slot = 0;
    // Freed slots are reused first, newest freed first. Fresh slots are added only while the table
    // is below 65536 entries, and beyond that Add gives -1.
    if (!g.freeSlots.empty()) {
        slot = g.freeSlots.back();
        g.freeSlots.pop_back();
    } else if (g.slots.size() < static_cast<std::size_t>(SlotCount)) {
        slot = static_cast<int>(g.slots.size());
        g.slots.emplace_back();
    } else {
        return -1;
    }
    Slot& entry = g.slots[static_cast<std::size_t>(slot)];
    // The generation is bumped on every fill, so a handle kept from the slot's previous picture
    // fails Find.
    entry.generation = (entry.generation + 1) % GenerationLimit;
    entry.picture = std::move(picture);
    g.liveCount += 1;
    return (entry.generation << SlotBits) | slot;
}

// Slots keep their generations, so handles from before still name nothing afterwards.
void ClearTable() {
    Graphics& g = State();
    g.freeSlots.clear();
    // Slots are pushed from last to first, so slot 0 sits at the back of freeSlots and is the
    // first one Add reuses.
    for (std::size_t slot = g.slots.size(); slot-- > 0;) {
        g.slots[slot].picture.reset();
        g.freeSlots.push_back(static_cast<int>(slot));
    }
    g.liveCount = 0;
    // Nothing remains to draw on but the back screen.
    g.drawTarget = BackScreen;
}

SourceView ViewOf(const Picture& picture) {
    const PixelStore& store = *picture.store;
    // The picture's top-left within the store; the rows that follow are store.width apart, which
    // becomes the view's stride.
    const std::size_t offset = static_cast<std::size_t>(picture.y) * static_cast<std::size_t>(store.width) +
                               static_cast<std::size_t>(picture.x);
    SourceView view;
    view.colour = store.colour.data() + offset;
    view.coverage = store.coverage.empty() ? nullptr : store.coverage.data() + offset;
    view.keepMask = store.keepMask.empty() ? nullptr : store.keepMask.data() + offset;
    // Measured over the picture's own rectangle, so a derived piece of a keyed picture may still
    // come out opaque or hidden.
    view.kind = KindOf(store, picture.x, picture.y, picture.width, picture.height);
    view.width = picture.width;
    view.height = picture.height;
    view.stride = store.width;
    return view;
}

// A picture drawn onto its own pixels is read from a copy, so the blit never reads what
// it has just written.
struct SourceCopy {
    std::vector<std::uint16_t> colour;
    std::vector<std::uint8_t> coverage;
    std::vector<std::uint16_t> keepMask;
    SourceView view;
};

const SourceView& CopyOf(const SourceView& view, SourceCopy& copy) {
    const std::size_t count = static_cast<std::size_t>(view.width) * static_cast<std::size_t>(view.height);
    // The rectangle is packed into rows of exactly view.width pixels, which is why the copy's
    // stride is reset to the width.
    copy.colour.resize(count);
    // keepMask is copied whenever coverage exists, because AddDecodedPicture always fills the two
    // together.
    if (view.coverage != nullptr) {
        copy.coverage.resize(count);
        copy.keepMask.resize(count);
    }
    for (int row = 0; row < view.height; ++row) {
        const std::size_t from = static_cast<std::size_t>(row) * static_cast<std::size_t>(view.stride);
        const std::size_t to = static_cast<std::size_t>(row) * static_cast<std::size_t>(view.width);
        std::copy_n(view.colour + from, view.width, copy.colour.begin() + static_cast<std::ptrdiff_t>(to));
        if (view.coverage != nullptr) {
            std::copy_n(view.coverage + from, view.width, copy.coverage.begin() + static_cast<std::ptrdiff_t>(to));
            std::copy_n(view.keepMask + from, view.width, copy.keepMask.begin() + static_cast<std::ptrdiff_t>(to));
        }
    }
    copy.view = view;
    copy.view.colour = copy.colour.data();
    copy.view.coverage = view.coverage == nullptr ? nullptr : copy.coverage.data();
    copy.view.keepMask = view.coverage == nullptr ? nullptr : copy.keepMask.data();
    copy.view.stride = view.width;
    return copy.view;
}

struct Target {
    DrawSurface surface;
    // Lets a caller see that a picture shares pixels with the target; a derived picture of the
    // same store counts too, even when the rectangles do not overlap.
    const PixelStore* store = nullptr;
};

std::optional<Target> ResolveTarget() {
    Graphics& g = State();
    if (g.drawTarget == BackScreen) {
        if (!g.backScreen) {
            return std::nullopt;
        }
        PixelStore& store = *g.backScreen;
        // The back screen's rows are contiguous, so its stride equals its width.
        return Target{DrawSurface{store.colour.data(), store.width, store.height, store.width}, &store};
    }
    Picture* picture = Find(g.drawTarget);
    if (picture == nullptr) {
        return std::nullopt;
    }
    PixelStore& store = *picture->store;
    // A picture target is drawn into through its own rectangle. Its origin is offset into the
    // store, and its stride remains the store width.
    std::uint16_t* origin = store.colour.data() +
                            static_cast<std::size_t>(picture->y) * static_cast<std::size_t>(store.width) +
                            static_cast<std::size_t>(picture->x);
    return Target{DrawSurface{origin, picture->width, picture->height, store.width}, &store};
}

int Clamp8(int value) { return std::clamp(value, 0, 255); }

// DrawGraphic and DrawGraphicMirrored, called hundreds of times a frame.
int DrawPicture(int x, int y, int handle, bool keyed, bool mirrored) {
    const Picture* picture = Find(handle);
    const auto target = ResolveTarget();
    if (picture == nullptr || !target) {
        return -1;
    }
    const unsigned alpha = State().blendAlpha;
    // The copy is taken only when drawing onto the same store; otherwise the view made at Add time
    // is used as it is.
    if (picture->store.get() == target->store) {
        SourceCopy copy;
        BlitPicture(target->surface, CopyOf(picture->view, copy), x, y, keyed, mirrored, alpha);
    } else {
        BlitPicture(target->surface, picture->view, x, y, keyed, mirrored, alpha);
    }
    return 0;
}

}  // namespace

// Gives other drawing code the current target, such as the text drawing; it is empty when there is
// no back screen or the target handle no longer resolves.
std::optional<DrawSurface> CurrentDrawSurface() {
    const std::optional<Target> target = ResolveTarget();
    if (!target) {
        return std::nullopt;
    }
    return target->surface;
}

unsigned CurrentBlendAlpha() { return State().blendAlpha; }

int AddDecodedPicture(const DecodedImage& image) {
    const Graphics& g = State();
    auto store = NewStore(image.width, image.height);
    const std::size_t count = store->colour.size();
    // Everything starts fully shown; keyed and translucent pixels lower it below.
    std::vector<std::uint8_t> coverage(count, 255);
    bool anyHidden = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* pixel = image.rgba.data() + i * 4;
        store->colour[i] = PackRgb565(pixel[0], pixel[1], pixel[2]);
        // The key is matched on the 8-bit channels before packing. For example, with the black
        // key, a pixel (0, 0, 0, 255) gets coverage 0 whatever its alpha.
        const bool keyed = pixel[0] == g.key[0] && pixel[1] == g.key[1] && pixel[2] == g.key[2];
        coverage[i] = keyed ? 0 : (image.hasAlpha ? pixel[3] : 255);
        anyHidden = anyHidden || coverage[i] != 255;
    }
    // Coverage is kept only if some pixel is below 255. An image that is all shown stays opaque,
    // with both vectors empty.
    if (anyHidden) {
        store->keepMask.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            // Any pixel with nonzero coverage is kept whole by the select path; only partial
            // coverage goes through blending.
            store->keepMask[i] = coverage[i] != 0 ? 0xFFFF : 0;
        }
        store->coverage = std::move(coverage);
    }
    // Loaded pictures are never drawable, so they cannot become a draw target.
    return Add(Picture{store, 0, 0, image.width, image.height, false, {}});
}

void InitGraphics(int screenWidth, int screenHeight) {
    Graphics& g = State();
    ClearTable();
    g.blendAlpha = 255;
    // A size that is zero, negative or above MaxImageSide leaves no back screen. Drawing to
    // BackScreen then fails with -1, and BackScreenView returns zeros.
    g.backScreen = screenWidth > 0 && screenHeight > 0 && screenWidth <= MaxImageSide && screenHeight <= MaxImageSide
                       ? NewStore(screenWidth, screenHeight)
                       : nullptr;
}

void ShutdownGraphics() {
    Graphics& g = State();
    ClearTable();
    g.blendAlpha = 255;
    g.backScreen.reset();
}

FrameView BackScreenView() {
    const Graphics& g = State();
    if (!g.backScreen) {
        return FrameView{nullptr, 0, 0, 0};
    }
    return FrameView{g.backScreen->colour.data(), g.backScreen->width, g.backScreen->height, g.backScreen->width};
}

}  // namespace platform

using platform::Find;
using platform::Picture;
using platform::State;

unsigned int MakeColor(int red, int green, int blue) {
    // Each channel is clamped first; for example (300, -5, 128) packs as (255, 0, 128).
    return platform::PackRgb565(static_cast<unsigned>(platform::Clamp8(red)),
                                static_cast<unsigned>(platform::Clamp8(green)),
                                static_cast<unsigned>(platform::Clamp8(blue)));
}

int CreateGraphic(int width, int height, int /*reserved*/) {
    if (!platform::IsBuildableSize(width, height)) {
        return -1;
    }
    try {
        // Whether the picture can become a draw target is fixed here, from the flag as it stands
        // at creation.
        return platform::Add(
            Picture{platform::NewStore(width, height), 0, 0, width, height, State().createDrawable, {}});
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int SetCreateDrawableGraphics(int flag) {
    State().createDrawable = flag != 0;
    return 0;
}

int DeleteGraphic(int handle, int /*reserved*/) {
    Picture* picture = Find(handle);
    if (picture == nullptr) {
        return -1;
    }
    auto& g = State();
    auto& slot = g.slots[static_cast<std::size_t>(handle & (platform::SlotCount - 1))];
    // The pixels are released only when the last picture sharing the store goes, so pictures
    // derived from this one keep drawing.
    slot.picture.reset();
    g.freeSlots.push_back(handle & (platform::SlotCount - 1));
    g.liveCount -= 1;
    // Only this exact handle is reset; a derived picture that is the target stays the target.
    if (g.drawTarget == handle) {
        g.drawTarget = BackScreen;
    }
    return 0;
}

int LoadGraphic(const char* path, int /*reserved*/) {
    if (path == nullptr) {
        return -1;
    }
    // A picture that cannot be had in memory is one that does not load, not the end of
    // the game.
    try {
        std::optional<std::vector<std::uint8_t>> bytes = platform::LoadDataFile(path);
        if (!bytes) {
            return -1;
        }
        const std::optional<platform::DecodedImage> image = platform::DecodeImage(*bytes);
        // The file's bytes are released before the pixels are built, which lowers the peak memory
        // of a load.
        bytes.reset();
        if (!image) {
            return -1;
        }
        return platform::AddDecodedPicture(*image);
    } catch (const std::bad_alloc&) {
        // The lack of memory is noted before the load reports -1.
        platform::NoteLoadLackedMemory(true);
        return -1;
    }
}

int DeriveGraphic(int x, int y, int width, int height, int sourceHandle) {
    const Picture* source = Find(sourceHandle);
    if (source == nullptr || width <= 0 || height <= 0) {
        return -1;
    }
    // The rectangle is cut at the source's edges.
    const long long left = std::max(static_cast<long long>(x), 0LL);
    const long long top = std::max(static_cast<long long>(y), 0LL);
    // For example, a 100x50 source with x = -10, y = 40, width 30 and height 20 gives left 0, top
    // 40, right 20 and bottom 50: a 20x10 piece.
    const long long right = std::min(static_cast<long long>(x) + width, static_cast<long long>(source->width));
    const long long bottom = std::min(static_cast<long long>(y) + height, static_cast<long long>(source->height));
    if (left >= right || top >= bottom) {
        return -1;
    }
    Picture derived = *source;
    // The offsets add to the source's own, so deriving from a derived picture still lands in the
    // right place in the shared store.
    derived.x = source->x + static_cast<int>(left);
    derived.y = source->y + static_cast<int>(top);
    derived.width = static_cast<int>(right - left);
    derived.height = static_cast<int>(bottom - top);
    return platform::Add(std::move(derived));
}

int SetDrawTarget(int handle) {
    auto& g = State();
    // BackScreen is always accepted, even when there is no back screen; later drawing calls then
    // fail.
    if (handle == BackScreen) {
        g.drawTarget = BackScreen;
        return 0;
    }
    const Picture* picture = Find(handle);
    if (picture == nullptr || !picture->drawable) {
        return -1;
    }
    g.drawTarget = handle;
    return 0;
}

int ClearDrawTarget() {
    const auto target = platform::ResolveTarget();
    if (!target) {
        return -1;
    }
    // Fills with black at full opacity, whatever blend alpha is set.
    platform::FillRectangle(target->surface, 0, 0, target->surface.width, target->surface.height, 0, 255);
    return 0;
}

int DrawGraphic(int x, int y, int handle, int transparent) {
    return platform::DrawPicture(x, y, handle, transparent != 0, false);
}

int DrawGraphicMirrored(int x, int y, int handle, int transparent) {
    return platform::DrawPicture(x, y, handle, transparent != 0, true);
}

int DrawGraphicStretched(int x1, int y1, int x2, int y2, int handle, int transparent) {
    const Picture* picture = Find(handle);
    const auto target = platform::ResolveTarget();
    if (picture == nullptr || !target) {
        return -1;
    }
    platform::SourceCopy copy;
    // The copy is filled only when the picture shares the target's store; otherwise it stays empty
    // and unused.
    const platform::SourceView& source =
        picture->store.get() == target->store ? platform::CopyOf(picture->view, copy) : picture->view;
    platform::BlitStretched(target->surface, source, x1, y1, x2, y2, transparent != 0, State().blendAlpha);
    return 0;
}

int DrawRectangle(int x1, int y1, int x2, int y2, unsigned int colour, int filled) {
    const auto target = platform::ResolveTarget();
    if (!target) {
        return -1;
    }
    const auto pixel = static_cast<std::uint16_t>(colour & 0xFFFF);
    const unsigned alpha = State().blendAlpha;
    const platform::DrawSurface& surface = target->surface;
    const long long left = x1;
    const long long top = y1;
    const long long right = x2;
    const long long bottom = y2;
    // Right and bottom are exclusive, so an empty or inverted rectangle draws nothing but still
    // returns 0.
    if (left >= right || top >= bottom) {
        return 0;
    }
    if (filled != 0) {
        platform::FillRectangle(surface, left, top, right, bottom, pixel, alpha);
        return 0;
    }
    // The outline touches each pixel once, so a blended outline is even all round.
    platform::FillRectangle(surface, left, top, right, top + 1, pixel, alpha);
    // Edges that would overlap are not drawn twice. A one-pixel-high rectangle draws only its top
    // row, and the side columns skip the top and bottom rows; for example, a 3x1 rectangle fills
    // just three pixels.
    if (bottom - top > 1) {
        platform::FillRectangle(surface, left, bottom - 1, right, bottom, pixel, alpha);
    }
    platform::FillRectangle(surface, left, top + 1, left + 1, bottom - 1, pixel, alpha);
    if (right - left > 1) {
        platform::FillRectangle(surface, right - 1, top + 1, right, bottom - 1, pixel, alpha);
    }
    return 0;
}

int SetBlendMode(int mode, int value) {
    auto& g = State();
    if (mode == BlendNone) {
        g.blendAlpha = 255;
        return 0;
    }
    if (mode == BlendAlpha) {
        // Values are clamped to 0 to 255. At 0, every picture, text and rectangle draw becomes a
        // no-op.
        g.blendAlpha = static_cast<unsigned>(std::clamp(value, 0, 255));
        return 0;
    }
    // Any other mode is refused and leaves the current alpha unchanged.
    return -1;
}

int SetTransparentColor(int red, int green, int blue) {
    auto& g = State();
    // Takes effect only for pictures loaded after this call.
    g.key[0] = static_cast<std::uint8_t>(platform::Clamp8(red));
    g.key[1] = static_cast<std::uint8_t>(platform::Clamp8(green));
    g.key[2] = static_cast<std::uint8_t>(platform::Clamp8(blue));
    return 0;
}

namespace platform::inspect {

int LiveGraphicCount() { return State().liveCount; }

int ReadPixel(int handle, int x, int y) {
    const auto& g = State();
    const PixelStore* store = nullptr;
    int originX = 0;
    int originY = 0;
    int width = 0;
    int height = 0;
    if (handle == BackScreen) {
        if (!g.backScreen) {
            return -1;
        }
        store = g.backScreen.get();
        width = store->width;
        height = store->height;
    } else {
        const Picture* picture = Find(handle);
        if (picture == nullptr) {
            return -1;
        }
        store = picture->store.get();
        originX = picture->x;
        originY = picture->y;
        width = picture->width;
        height = picture->height;
    }
    // Coordinates are relative to the picture's rectangle, not the store; the result is the stored
    // RGB565 value.
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return -1;
    }
    return store->colour[static_cast<std::size_t>(originY + y) * static_cast<std::size_t>(store->width) +
                         static_cast<std::size_t>(originX + x)];
}

int GraphicWidth(int handle) {
    if (handle == BackScreen) {
        // BackScreen reports -1 when no back screen exists.
        return State().backScreen ? State().backScreen->width : -1;
    }
    const Picture* picture = Find(handle);
    return picture == nullptr ? -1 : picture->width;
}

int GraphicHeight(int handle) {
    if (handle == BackScreen) {
        return State().backScreen ? State().backScreen->height : -1;
    }
    const Picture* picture = Find(handle);
    return picture == nullptr ? -1 : picture->height;
}

}  // namespace platform::inspect
