// The default font: a face found through fontconfig, rendered by FreeType, drawn into the
// current drawing target. Texts are Shift-JIS; measuring and drawing walk them alike, so
// GetTextWidth always equals the advance that DrawTextString uses.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <fontconfig/fontconfig.h>
#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/kit.h"
#include "text/text.h"
#include "video/raster.h"

namespace platform {
namespace {

// Glyphs are hinted by FreeType's auto-hinter in its light mode and rendered 1-bit. At 10
// pixels the anti-aliased glyphs of a Mincho face come out grey and soft; 1-bit with the
// face's own hinting garbles some digits ("2"); this pairing keeps digits and Latin
// letters readable and the kana crisp.
constexpr FT_Int32 GlyphLoadFlags = FT_LOAD_TARGET_LIGHT | FT_LOAD_FORCE_AUTOHINT;
constexpr FT_Render_Mode GlyphRenderMode = FT_RENDER_MODE_MONO;
// The auto-hinter squares these off at small sizes ("1" loses its flag and reads as "|",
// "C" as "[", "." grows a tail); the face's own hinting keeps them recognisable.
constexpr std::string_view FaceHintedCharacters = "1C.";
constexpr FT_Int32 FaceHintedLoadFlags = FT_LOAD_TARGET_MONO;

// Weights 0 to 5 draw the face as it is; 6 and above embolden it.
constexpr int BoldWeight = 6;

// Faces that the game may name and what stands in for them here, tried before fontconfig's
// own choice for Japanese text.
struct FaceAlias {
    const char* name;
    const char* substitute;
};
constexpr FaceAlias FaceAliases[] = {
    {"ＭＳ 明朝", "IPAMincho"},     {"MS Mincho", "IPAMincho"}, {"ＭＳ Ｐ明朝", "IPAPMincho"},
    {"ＭＳ ゴシック", "IPAGothic"}, {"MS Gothic", "IPAGothic"}, {"ＭＳ Ｐゴシック", "IPAPGothic"},
};

struct Glyph {
    int advance = 0;
    int left = 0;  // from the pen position to the bitmap's first column
    int top = 0;   // from the baseline up to the bitmap's first row
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage;  // width x height, 0 to 255
};

struct FaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
struct LibraryCloser {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct IconvCloser {
    void operator()(void* converter) const { iconv_close(static_cast<iconv_t>(converter)); }
};

struct TextState {
    std::string faceName = "ＭＳ 明朝";
    int pixelSize = 10;
    int weight = 0;
    bool faceWanted = true;  // the settings changed since the face was last opened
    std::unique_ptr<FT_LibraryRec_, LibraryCloser> library;
    std::unique_ptr<FT_FaceRec_, FaceCloser> face;
    std::unique_ptr<void, IconvCloser> sjisToUnicode;
    int ascent = 0;
    std::unordered_map<std::uint32_t, Glyph> glyphs;  // by Shift-JIS code
};

TextState& Text() {
    static TextState state;
    return state;
}

std::optional<std::string> MatchFontFile(const std::string& family, const char* substitute, int* faceIndex) {
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), FcPatternDestroy);
    if (!pattern) {
        return std::nullopt;
    }
    if (!family.empty()) {
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    }
    if (substitute != nullptr) {
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(substitute));
    }
    FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match(FcFontMatch(nullptr, pattern.get(), &result),
                                                                  FcPatternDestroy);
    if (!match) {
        return std::nullopt;
    }
    FcChar8* file = nullptr;
    if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || file == nullptr) {
        return std::nullopt;
    }
    int index = 0;
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
    *faceIndex = index;
    return std::string(reinterpret_cast<const char*>(file));
}

// Opens the face for the current settings. Fontconfig matches the name (and what stands in
// for it) for Japanese text, so a name that is not installed still finds a Japanese face,
// or any face at all; should that file not open, its plain choice for Japanese is tried.
void OpenFace(TextState& state) {
    state.faceWanted = false;
    state.face.reset();
    state.glyphs.clear();
    if (!state.library) {
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) != 0) {
            return;
        }
        state.library.reset(library);
    }
    const char* substitute = nullptr;
    for (const FaceAlias& alias : FaceAliases) {
        if (state.faceName == alias.name) {
            substitute = alias.substitute;
        }
    }
    const std::pair<std::string, const char*> attempts[] = {{state.faceName, substitute}, {"", nullptr}};
    for (const auto& [family, alias] : attempts) {
        int index = 0;
        const std::optional<std::string> file = MatchFontFile(family, alias, &index);
        if (!file) {
            continue;
        }
        FT_Face face = nullptr;
        if (FT_New_Face(state.library.get(), file->c_str(), index, &face) != 0) {
            continue;
        }
        state.face.reset(face);
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(state.pixelSize)) != 0) {
            state.face.reset();
            continue;
        }
        state.ascent = static_cast<int>((face->size->metrics.ascender + 32) >> 6);
        return;
    }
}

FT_Face CurrentFace() {
    TextState& state = Text();
    if (state.faceWanted) {
        OpenFace(state);
    }
    return state.face.get();
}

std::optional<char32_t> ToUnicode(std::uint32_t sjisCode) {
    TextState& state = Text();
    if (!state.sjisToUnicode) {
        iconv_t converter = iconv_open("UTF-32LE", "CP932");
        if (converter == reinterpret_cast<iconv_t>(-1)) {
            return std::nullopt;
        }
        state.sjisToUnicode.reset(converter);
    }
    char in[2];
    std::size_t inLeft = 0;
    if (sjisCode > 0xFF) {
        in[0] = static_cast<char>(sjisCode >> 8);
        in[1] = static_cast<char>(sjisCode & 0xFF);
        inLeft = 2;
    } else {
        in[0] = static_cast<char>(sjisCode);
        inLeft = 1;
    }
    unsigned char out[8] = {};
    char* inPointer = in;
    char* outPointer = reinterpret_cast<char*>(out);
    std::size_t outLeft = sizeof out;
    auto* converter = static_cast<iconv_t>(state.sjisToUnicode.get());
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<std::size_t>(-1) ||
        outLeft != sizeof out - 4) {
        return std::nullopt;
    }
    return static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24));
}

Glyph RenderGlyph(FT_Face face, char32_t codePoint, int weight) {
    Glyph glyph;
    const FT_UInt index = FT_Get_Char_Index(face, codePoint);
    const bool faceHinted =
        codePoint < 0x80 && FaceHintedCharacters.find(static_cast<char>(codePoint)) != std::string_view::npos;
    if (FT_Load_Glyph(face, index, faceHinted ? FaceHintedLoadFlags : GlyphLoadFlags) != 0) {
        return glyph;
    }
    FT_GlyphSlot slot = face->glyph;
    int extraAdvance = 0;
    if (weight >= BoldWeight && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Outline_Embolden(&slot->outline, 1 << 6);
        extraAdvance = 1;
    }
    glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6) + extraAdvance;
    if (FT_Render_Glyph(slot, GlyphRenderMode) != 0) {
        return glyph;
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = static_cast<int>(bitmap.width);
    glyph.height = static_cast<int>(bitmap.rows);
    glyph.coverage.assign(static_cast<std::size_t>(glyph.width) * static_cast<std::size_t>(glyph.height), 0);
    const int pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
    for (int row = 0; row < glyph.height; ++row) {
        const int memoryRow = bitmap.pitch < 0 ? glyph.height - 1 - row : row;
        const unsigned char* source = bitmap.buffer + static_cast<std::ptrdiff_t>(memoryRow) * pitch;
        std::uint8_t* out =
            glyph.coverage.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(glyph.width);
        for (int column = 0; column < glyph.width; ++column) {
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
                out[column] = (source[column / 8] & (0x80 >> (column % 8))) != 0 ? 255 : 0;
            } else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                const unsigned levels = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 1;
                out[column] = static_cast<std::uint8_t>(source[column] * 255u / levels);
            }
        }
    }
    return glyph;
}

// The glyph of one Shift-JIS character; characters that do not convert, and control
// characters, have no pixels and no width.
const Glyph& GlyphFor(FT_Face face, std::uint32_t sjisCode) {
    TextState& state = Text();
    const auto found = state.glyphs.find(sjisCode);
    if (found != state.glyphs.end()) {
        return found->second;
    }
    Glyph glyph;
    const std::optional<char32_t> codePoint = ToUnicode(sjisCode);
    if (codePoint && *codePoint >= 0x20 && *codePoint != 0x7F) {
        glyph = RenderGlyph(face, *codePoint, state.weight);
    }
    return state.glyphs.emplace(sjisCode, std::move(glyph)).first->second;
}

// Calls `visit` with each character's code among the first `limit` bytes, stopping at the
// terminating zero. A double-byte character whose second byte lies past the limit or is
// the terminator is left out.
template <typename Visit>
void ForEachCharacter(const char* text, std::size_t limit, Visit visit) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    while (i < limit && bytes[i] != 0) {
        if (IsShiftJisLeadByte(bytes[i])) {
            if (i + 1 >= limit || bytes[i + 1] == 0) {
                return;
            }
            visit((static_cast<std::uint32_t>(bytes[i]) << 8) | bytes[i + 1]);
            i += 2;
        } else {
            visit(bytes[i]);
            i += 1;
        }
    }
}

void DrawGlyph(const DrawSurface& surface, const Glyph& glyph, long long penX, long long baseline, std::uint16_t colour,
               unsigned alpha) {
    const long long left = penX + glyph.left;
    const long long top = baseline - glyph.top;
    const long long firstRow = std::max(0LL, -top);
    const long long lastRow = std::min<long long>(glyph.height, surface.height - top);
    const long long firstColumn = std::max(0LL, -left);
    const long long lastColumn = std::min<long long>(glyph.width, surface.width - left);
    for (long long row = firstRow; row < lastRow; ++row) {
        const std::uint8_t* coverage = glyph.coverage.data() + row * glyph.width;
        std::uint16_t* out = surface.pixels + (top + row) * surface.stride + left;
        for (long long column = firstColumn; column < lastColumn; ++column) {
            PutPixel(out[column], colour, CombineOpacity(coverage[column], alpha));
        }
    }
}

}  // namespace

void ShutdownText() {
    TextState& state = Text();
    state.glyphs.clear();
    state.face.reset();
    state.library.reset();
    state.sjisToUnicode.reset();
    state.faceWanted = true;
    FcFini();  // the kit is fontconfig's only user; it starts again on the next match
}

}  // namespace platform

int DrawTextString(int x, int y, const char* sjisText, unsigned int colour, int /*edgeColour*/) {
    if (sjisText == nullptr) {
        return -1;
    }
    const std::optional<platform::DrawSurface> surface = platform::CurrentDrawSurface();
    FT_Face face = platform::CurrentFace();
    if (!surface || face == nullptr) {
        return -1;
    }
    const unsigned alpha = platform::CurrentBlendAlpha();
    const auto pixel = static_cast<std::uint16_t>(colour & 0xFFFF);
    const long long baseline = static_cast<long long>(y) + platform::Text().ascent;
    long long pen = x;
    platform::ForEachCharacter(sjisText, SIZE_MAX, [&](std::uint32_t code) {
        const platform::Glyph& glyph = platform::GlyphFor(face, code);
        if (alpha != 0) {
            platform::DrawGlyph(*surface, glyph, pen, baseline, pixel, alpha);
        }
        pen += glyph.advance;
    });
    return 0;
}

int GetTextWidth(const char* sjisText, int byteCount, int /*vertical*/) {
    if (sjisText == nullptr) {
        return -1;
    }
    FT_Face face = platform::CurrentFace();
    if (face == nullptr || byteCount <= 0) {
        return 0;
    }
    int width = 0;
    platform::ForEachCharacter(sjisText, static_cast<std::size_t>(byteCount),
                               [&](std::uint32_t code) { width += platform::GlyphFor(face, code).advance; });
    return width;
}

int SetDefaultFontSize(int pixels) {
    auto& state = platform::Text();
    if (pixels <= 0 || pixels > 1024) {
        return -1;
    }
    if (pixels != state.pixelSize) {
        state.pixelSize = pixels;
        state.faceWanted = true;
    }
    return 0;
}

int SetDefaultFontWeight(int weight) {
    auto& state = platform::Text();
    if (weight < 0) {
        return -1;
    }
    if (weight != state.weight) {
        state.weight = weight;
        state.glyphs.clear();
    }
    return 0;
}

int SetDefaultFontFace(const char* sjisFaceName, int /*charSet*/) {
    if (sjisFaceName == nullptr) {
        return -1;
    }
    const std::optional<std::string> name = platform::SjisToUtf8(sjisFaceName);
    if (!name) {
        return -1;
    }
    auto& state = platform::Text();
    if (*name != state.faceName) {
        state.faceName = *name;
        state.faceWanted = true;
    }
    return 0;
}
