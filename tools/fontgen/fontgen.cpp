// fontgen: makes the widget kit's bitmap fonts from TrueType faces with
// FreeType, and the small widget images, for the sample data.
//
//   fontgen font <ttf> <face> <outdir> [sizes...]
//       writes <outdir>/fonts/<face>.txt and <outdir>/fonts/<face>_<n>.png
//   fontgen images <outdir>
//       writes the widget images of the sample skin (tabs, frames, cursors,
//       buttons, list, tree and scroll-bar parts, progress bar) and the
//       start-up pictures (logos, loading picture, 2D background; DXT5 DDS
//       where the name says .dds) under <outdir>/images
//   fontgen testcard <outdir>
//       writes the same images as a test card, every nine-slice piece in a
//       colour of its own (a fixture of the drawing tests)
//   fontgen metrics <ttf> <cell height> <code>
//       prints the pen advance FreeType gives a character at the pixel size
//       that makes a cell of that height (used by the tests)
//
// Font description (one size block per cell height, smallest first):
//   # comment lines
//   A B H                       A = ascender, B = descender depth, H = cell
//   texid x y tracking advance totalwidth     (one line per code 32..127)
// The glyph's texels are x + advance .. x + advance + totalwidth by y .. y + H
// on page texid; its quad is drawn from pen + advance. Pages are 512 x 512
// white pixels whose alpha is the glyph coverage. Code 127 is a hollow box,
// the glyph shown for characters a font has no glyph for.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "nq/display/gimage.h"
#include "tools/fontgen/fontmetrics.h"

namespace {

constexpr int kPageSize = 512;
const int kDefaultSizes[] = {10, 12, 14, 16, 20, 24, 32};

struct Page {
    std::vector<uint8_t> alpha = std::vector<uint8_t>(kPageSize * kPageSize);
};

struct GlyphLine {
    int texid, x, y, tracking, advance, totalwidth;
};

struct Packer {
    std::vector<Page> pages = std::vector<Page>(1);
    int cx = 1, cy = 1, rowHeight = 0;

    // A free rectangle of w x h; false when a glyph cannot fit a page at all.
    bool Place(int w, int h, int* page, int* x, int* y)
    {
        if (w + 2 > kPageSize || h + 2 > kPageSize)
            return false;
        if (cx + w + 1 > kPageSize) {
            cx = 1;
            cy += rowHeight + 1;
            rowHeight = 0;
        }
        if (cy + h + 1 > kPageSize) {
            pages.emplace_back();
            cx = cy = 1;
            rowHeight = 0;
        }
        *page = int(pages.size()) - 1;
        *x = cx;
        *y = cy;
        cx += w + 1;
        rowHeight = std::max(rowHeight, h);
        return true;
    }
};

int Clamp8(int v) { return std::clamp(v, -128, 127); }

// The hollow box of code 127 inside a cell of height h.
GlyphLine BoxGlyph(Packer& packer, int h)
{
    int w = std::max(3, h / 2), page = 0, x = 0, y = 0;
    packer.Place(w, h, &page, &x, &y);
    uint8_t* a = packer.pages[page].alpha.data();
    int top = h / 4, bottom = h - h / 8 - 1;
    for (int yy = top; yy <= bottom; ++yy)
        for (int xx = 0; xx < w - 1; ++xx)
            if (yy == top || yy == bottom || xx == 0 || xx == w - 2)
                a[(y + yy) * kPageSize + x + xx] = 255;
    return {page, x, y, Clamp8(w), 0, Clamp8(w - 1)};
}

bool RenderBlock(FT_Face face, int cell, Packer& packer, std::string* out)
{
    FontCellSize size = ChooseCellSize(face, cell);
    if (!size.ok)
        return false;
    char line[128];
    snprintf(line, sizeof line, "%d %d %d\n", size.ascender, size.descender, cell);
    *out += line;
    for (int code = 32; code <= 127; ++code) {
        GlyphLine g{};
        if (code == 127) {
            g = BoxGlyph(packer, cell);
        } else if (FT_Load_Char(face, code, FT_LOAD_RENDER) == 0) {
            FT_GlyphSlot slot = face->glyph;
            int w = int(slot->bitmap.width), rows = int(slot->bitmap.rows);
            int page = 0, px = 0, py = 0;
            if (!packer.Place(std::max(w, 1), cell, &page, &px, &py))
                return false;
            int top = size.ascender - slot->bitmap_top;   // bitmap row 0 in the cell
            uint8_t* a = packer.pages[page].alpha.data();
            for (int r = 0; r < rows; ++r) {
                int yy = top + r;
                if (yy < 0 || yy >= cell)
                    continue;
                for (int c = 0; c < w; ++c)
                    a[(py + yy) * kPageSize + px + c] = slot->bitmap.buffer[r * slot->bitmap.pitch + c];
            }
            int advance = Clamp8(slot->bitmap_left);
            g = {page, px - advance, py, Clamp8(int(std::lround(slot->advance.x / 64.0))), advance, Clamp8(w)};
        }
        snprintf(line, sizeof line, "%d %d %d %d %d %d\n", g.texid, g.x, g.y, g.tracking, g.advance, g.totalwidth);
        *out += line;
    }
    return true;
}

bool WritePage(const std::string& path, const Page& page)
{
    std::vector<uint8_t> rgba(size_t(kPageSize) * kPageSize * 4);
    for (size_t i = 0; i < page.alpha.size(); ++i) {
        rgba[i * 4 + 0] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = 255;
        rgba[i * 4 + 3] = page.alpha[i];
    }
    return WritePNG(path.c_str(), kPageSize, kPageSize, kPageSize * 4, 32, rgba.data(), 0, 0) == 1;
}

int MakeFont(const char* ttf, const char* faceName, const std::string& outdir, const std::vector<int>& sizes)
{
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) || FT_New_Face(lib, ttf, 0, &face)) {
        fprintf(stderr, "fontgen: cannot open the face %s\n", ttf);
        return 1;
    }
    std::string text = "# ";
    text += faceName;
    text += ": made by fontgen from ";
    text += face->family_name ? face->family_name : "?";
    text += "\n";
    Packer packer;
    for (int cell : sizes) {
        if (!RenderBlock(face, cell, packer, &text)) {
            fprintf(stderr, "fontgen: %s cannot make a %d-pixel block\n", ttf, cell);
            return 1;
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    mkdir(outdir.c_str(), 0755);
    mkdir((outdir + "/fonts").c_str(), 0755);
    std::string base = outdir + "/fonts/" + faceName;
    FILE* f = fopen((base + ".txt").c_str(), "wb");
    if (!f || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0) {
        fprintf(stderr, "fontgen: cannot write %s.txt\n", base.c_str());
        return 1;
    }
    for (size_t i = 0; i < packer.pages.size(); ++i) {
        if (!WritePage(base + "_" + std::to_string(i) + ".png", packer.pages[i])) {
            fprintf(stderr, "fontgen: cannot write page %zu of %s\n", i, faceName);
            return 1;
        }
    }
    return 0;
}

int PrintMetrics(const char* ttf, int cell, int code)
{
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) || FT_New_Face(lib, ttf, 0, &face))
        return 1;
    FontCellSize size = ChooseCellSize(face, cell);
    if (!size.ok || FT_Load_Char(face, code, FT_LOAD_RENDER))
        return 1;
    printf("%ld\n", std::lround(face->glyph->advance.x / 64.0));
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return 0;
}

}  // namespace

int MakeWidgetImages(const std::string& outdir, bool testCard);

int main(int argc, char** argv)
{
    if (argc >= 5 && strcmp(argv[1], "font") == 0) {
        std::vector<int> sizes;
        for (int i = 5; i < argc; ++i)
            sizes.push_back(atoi(argv[i]));
        if (sizes.empty())
            sizes.assign(std::begin(kDefaultSizes), std::end(kDefaultSizes));
        return MakeFont(argv[2], argv[3], argv[4], sizes);
    }
    if (argc == 3 && strcmp(argv[1], "images") == 0)
        return MakeWidgetImages(argv[2], false);
    if (argc == 3 && strcmp(argv[1], "testcard") == 0)
        return MakeWidgetImages(argv[2], true);
    if (argc == 5 && strcmp(argv[1], "metrics") == 0)
        return PrintMetrics(argv[2], atoi(argv[3]), atoi(argv[4]));
    fprintf(stderr,
            "usage: fontgen font <ttf> <face> <outdir> [sizes...]\n"
            "       fontgen images <outdir>\n"
            "       fontgen testcard <outdir>\n"
            "       fontgen metrics <ttf> <cell height> <code>\n");
    return 2;
}
