// Drawing the company name with fontconfig and FreeType in monochrome: it needs no display,
// so an SDK host without a window system can send names too.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <memory>
#include <mutex>

#include "company_name.h"

namespace sdk {

namespace {

// GDI's size for a font created with height 0.
constexpr int kDefaultPixelHeight = 16;

struct FontFile {
    std::string path;
    int index = 0;
    bool embolden = false;
    bool oblique = false;
};

// A configuration of our own, not the process's current one, which the host program (Qt) may
// use and tear down as it likes; destroyed when the library goes.
class Fonts {
  public:
    ~Fonts() {
        if (config_) FcConfigDestroy(config_);
    }
    FcConfig* Config() {
        if (!config_) config_ = FcInitLoadConfigAndFonts();
        return config_;
    }
    std::mutex mu;  // a configuration is not safe to use from two threads at once

  private:
    FcConfig* config_ = nullptr;
};

bool FindFont(const NameFont& font, FontFile* file) {
    static Fonts fonts;
    std::lock_guard lock(fonts.mu);
    FcConfig* config = fonts.Config();
    if (!config) return false;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    if (!font.family.empty())
        FcPatternAddString(pattern, FC_FAMILY,
                           reinterpret_cast<const FcChar8*>(font.family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, font.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, font.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* path = nullptr;
    int weight = 0, slant = 0;
    bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch;
    if (found) {
        file->path = reinterpret_cast<const char*>(path);
        FcPatternGetInteger(match, FC_INDEX, 0, &file->index);
        // A family without the asked-for style gets it drawn in, as a screen would.
        if (FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch)
            file->embolden = font.bold && weight < FC_WEIGHT_DEMIBOLD;
        if (FcPatternGetInteger(match, FC_SLANT, 0, &slant) == FcResultMatch)
            file->oblique = font.italic && slant == FC_SLANT_ROMAN;
    }
    FcPatternDestroy(match);
    return found;
}

struct LibraryDeleter {
    void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};
struct FaceDeleter {
    void operator()(FT_Face f) const { FT_Done_Face(f); }
};

char32_t NextCodePoint(const std::u16string& s, size_t* i) {
    char32_t c = s[(*i)++];
    if (c >= 0xD800 && c < 0xDC00 && *i < s.size() && s[*i] >= 0xDC00 && s[*i] < 0xE000)
        c = 0x10000 + ((c - 0xD800) << 10) + (s[(*i)++] - 0xDC00);
    return c;
}

void Blit(const FT_Bitmap& bitmap, int x0, int y0, NameCanvas* canvas) {
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const int y = y0 + static_cast<int>(row);
        if (y < 0 || y >= kCanvasHeight) continue;
        const unsigned char* line = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        for (unsigned col = 0; col < bitmap.width; ++col) {
            const int x = x0 + static_cast<int>(col);
            if (x < 0 || x >= kCanvasWidth) continue;
            if (line[col / 8] & (0x80 >> (col % 8))) (*canvas)[y * kCanvasWidth + x] = 1;
        }
    }
}

}  // namespace

bool DrawCompanyName(const std::u16string& text, const NameFont& font, NameCanvas* canvas) {
    canvas->fill(0);
    FontFile file;
    if (!FindFont(font, &file)) return false;
    FT_Library raw = nullptr;
    if (FT_Init_FreeType(&raw)) return false;
    std::unique_ptr<FT_LibraryRec_, LibraryDeleter> library(raw);
    FT_Face rawFace = nullptr;
    if (FT_New_Face(raw, file.path.c_str(), file.index, &rawFace)) return false;
    std::unique_ptr<FT_FaceRec_, FaceDeleter> face(rawFace);
    const int height = font.pixelHeight > 0 ? font.pixelHeight : kDefaultPixelHeight;
    if (FT_Set_Pixel_Sizes(rawFace, 0, static_cast<FT_UInt>(height))) return false;
    if (file.oblique) {
        FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};  // about 12 degrees
        FT_Set_Transform(rawFace, &shear, nullptr);
    }
    // The text's top left corner at (0, 0): its baseline one ascent down.
    const int baseline = static_cast<int>((rawFace->size->metrics.ascender + 32) >> 6);
    long penX = 0;  // 26.6
    for (size_t i = 0; i < text.size();) {
        const char32_t c = NextCodePoint(text, &i);
        if (FT_Load_Char(rawFace, c, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO)) continue;
        FT_GlyphSlot g = rawFace->glyph;
        if (file.embolden && g->format == FT_GLYPH_FORMAT_OUTLINE)
            FT_Outline_Embolden(&g->outline, height * 2);  // about 1/32 em each side
        if (FT_Render_Glyph(g, FT_RENDER_MODE_MONO)) continue;
        if (g->bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
            Blit(g->bitmap, static_cast<int>((penX + 32) >> 6) + g->bitmap_left,
                 baseline - g->bitmap_top, canvas);
        penX += g->advance.x;
        if (penX >> 6 > kCanvasWidth) break;
    }
    return true;
}

}  // namespace sdk
