// The yardstick for the reader's start-up: the least a program can do to show a line of Hebrew
// through the same libraries and the same SDL path as the device's desktop host (a software
// window surface, no OpenGL). It opens a window of the reader's default size, draws one line,
// presents it and ends at once, as the reader does under DEVICE_EXIT_AFTER_FIRST_FRAME=1.
#include <SDL.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kWidth = 480, kHeight = 640, kPixels = 24;
// "Hello, world" in Hebrew, in reading order; letters only, so drawing it from the right edge
// leftwards gives the right picture without a bidirectional pass.
const char32_t kLine[] = U"שלום עולם";

int Fail(const char* what, const char* why) {
    std::fprintf(stderr, "minimal_reader: %s: %s\n", what, why);
    return 1;
}

std::string MatchFile(const char* family) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    std::string file;
    FcChar8* path = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) file = reinterpret_cast<char*>(path);
    if (match) FcPatternDestroy(match);
    return file;
}

void DrawGlyph(SDL_Surface* target, const FT_Bitmap& bitmap, int left, int top) {
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const int y = top + static_cast<int>(row);
        if (y < 0 || y >= target->h) continue;
        auto* line = reinterpret_cast<Uint32*>(static_cast<Uint8*>(target->pixels) + y * target->pitch);
        for (unsigned col = 0; col < bitmap.width; ++col) {
            const int x = left + static_cast<int>(col);
            if (x < 0 || x >= target->w) continue;
            const Uint8 ink = bitmap.buffer[row * bitmap.pitch + col];
            const Uint8 level = static_cast<Uint8>(255 - ink);
            line[x] = SDL_MapRGB(target->format, level, level, level);
        }
    }
}

}  // namespace

int main() {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return Fail("SDL_Init", SDL_GetError());
    SDL_Window* window = SDL_CreateWindow("minimal reader", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth,
                                          kHeight, SDL_WINDOW_RESIZABLE);
    if (!window) return Fail("SDL_CreateWindow", SDL_GetError());
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!target || target->format->BytesPerPixel != 4) return Fail("SDL_GetWindowSurface", "no 32-bit surface");

    const std::string file = MatchFile("DejaVu Sans");
    if (file.empty()) return Fail("fontconfig", "no font matches DejaVu Sans");
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0) return Fail("FreeType", "cannot start");
    if (FT_New_Face(library, file.c_str(), 0, &face) != 0) return Fail("FreeType", file.c_str());
    FT_Set_Pixel_Sizes(face, 0, kPixels);

    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 255, 255, 255));
    SDL_LockSurface(target);
    int penX = kWidth - 8;
    const int baseline = 8 + kPixels;
    for (const char32_t* c = kLine; *c; ++c) {
        if (FT_Load_Char(face, *c, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot glyph = face->glyph;
        penX -= static_cast<int>(glyph->advance.x >> 6);
        DrawGlyph(target, glyph->bitmap, penX + glyph->bitmap_left, baseline - glyph->bitmap_top);
    }
    SDL_UnlockSurface(target);
    if (SDL_UpdateWindowSurface(window) != 0) return Fail("SDL_UpdateWindowSurface", SDL_GetError());
    std::_Exit(0);
}
