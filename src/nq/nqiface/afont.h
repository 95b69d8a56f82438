// AFont: the engine's bitmap font. A font is a set of pre-rendered size
// blocks (one per cell height, smallest first), each with the glyphs of the
// characters 32 to 127 and up to 32 glyphs added at run time (128 to 159),
// drawn as textured quads from one or more page images.
//
// Description file "fonts/<name>.txt", read line by line (at most 1023
// characters a line):
//   # comment lines before a block
//   A B H                          header: three integers, H the cell height
//   texid x y tracking advance totalwidth      one line per code 32..127
// A line with fewer than two integers where a header is due ends the
// description. The glyph's texels are (x + advance, y) to
// (x + advance + totalwidth, y + H) on page texid; after loading they are
// fractions of the page size. Pages: "fonts/<name>_<n>.png" (".astc" when
// the renderer takes ASTC textures), lower-cased names tried too.
//
// Registry: name -> font, entered once per name (a failed name keeps the
// default font of that moment). The default font comes from "config.ini"
// ([Quorvath] font), else the face of the display mode, else "default";
// when none loads, a built-in font of plain boxes stands in, with an error
// line. Game thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct NQTexture;
struct QuadBatchList;
struct QuadColor;
struct RaylibFile;

constexpr int kAFontFirstChar = 32;
constexpr int kAFontLastChar = 159;
constexpr int kAFontGlyphSlots = kAFontLastChar - kAFontFirstChar + 1;
// Longest font name kept (the buffer holds one more byte for the NUL).
constexpr int kAFontNameMax = 127;

struct AFontGlyph {
    int8_t texid;
    int8_t tracking;     // pen advance after the glyph, block pixels
    int8_t advance;      // quad offset from the pen, block pixels
    int8_t totalwidth;   // quad width, block pixels
    float u0, v0, u1, v1;
};

struct AFontSizeBlock {
    int16_t a, b;       // stored, not used
    int16_t h;          // cell height
    int16_t lastchar;   // 127 after loading, up to 159
    AFontGlyph glyphs[kAFontGlyphSlots];

    // The glyph drawn for a byte: 127 below 32 and above lastchar.
    const AFontGlyph& Glyph(unsigned ch) const
    {
        if (ch < kAFontFirstChar || ch > unsigned(lastchar))
            ch = 127;
        return glyphs[ch - kAFontFirstChar];
    }
};

struct AFontSize {
    const AFontSizeBlock* block;   // null only for a font without blocks
    float scale;
    uint8_t snap;
};

// One line found by BreakLine.
struct AFontLine {
    int end;          // index after the line's last character
    int start;        // index of its first character
    int colorpos;     // last colour code in the line, -1 when none
    int colorlen;     // 7, or 2 for a restore
    int spaces;
    float width;
};

class AFont {
public:
    AFont() = default;
    ~AFont();
    AFont(const AFont&) = delete;
    AFont& operator=(const AFont&) = delete;

    // The registry entry for the name (loaded on the first request).
    static AFont* GetFont(const char* name);
    static AFont* GetDefaultFont();
    static void DestroyDefaultFont();
    // Frees every registered font and the default font (tests and shutdown).
    static void ResetRegistry();
    // Names that may not reach a file path: empty, longer than 127
    // characters, or holding '/', '\\' or "..".
    static bool IsSafeName(const char* name);

    // Loads "fonts/<name>.txt" and its pages; false (font unchanged) when
    // the description is missing or a page cannot be loaded.
    bool LoadFont(const char* name);
    // Reads size blocks from an open description; the highest texid seen
    // (at least 0). Glyph texels stay in pixels.
    int ReadDescription(RaylibFile* file);
    // The built-in stand-in: blocks of 12, 16, 24 and 32 pixels, boxes half
    // a cell wide, no page.
    void MakeBuiltIn();

    AFontSize GetSize(int snap, float pixels) const;
    void DrawGlyph(QuadBatchList* list, const AFontSize& size, unsigned ch, const QuadColor* colour, bool underline,
                   bool measure_only) const;
    AFontLine BreakLine(const char* text, int length, bool skip_spaces, float width, const AFontSize& size) const;

    int AddPage(const char* image);
    int AddGlyph(const AFontGlyph& glyph);
    void SetGlyph(int ch, const AFontGlyph& glyph, int height);
    void ReloadPages();

    std::vector<AFontSizeBlock> m_blocks;
    std::vector<NQTexture*> m_pages;   // one reference each
    char m_name[kAFontNameMax + 1] = {0};

private:
    void ReleasePages();
    bool LoadPages(const char* name, int highest);
    void NormaliseTexels();
};

// The pen distance after a tab: the next stop of unit u after d.
float NextTabStop(float d, float unit);
// The tab unit of a size: 4 times the tracking of "A" times the scale.
float TabUnit(const AFontSize& size);

// Empty initialisation hook the client calls at start-up.
void AFontInit();
