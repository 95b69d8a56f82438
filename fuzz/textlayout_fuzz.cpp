// Fuzzes text layout with arbitrary strings and widths.
// Input: byte 0 the text flags (bit 0 word wrap, bit 1 indent, bits 2-3 the
// alignment), bytes 1-4 the parent's width as a little-endian float, bytes
// 5-8 a point's x, the rest the text (bytes of any value; a NUL ends it).
// The font is made up: glyph widths from -3 to 12 pixels by character, so
// zero and negative pen advances occur.
//  - Layout, measuring and caret mapping end without a fault.
//  - Every vertex a layout emits is finite and inside the clip rectangle.
//  - The character index of a point lies between 0 and the text's length.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nq/nqiface/afont.h"
#include "nq/nqiface/ctextdraw.h"

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "check failed: %s\n", what);
        abort();
    }
}

AFont* MadeUpFont()
{
    static AFont* font = [] {
        static NQTexture page{};
        auto* f = new AFont;
        for (int16_t h : {12, 16, 24}) {
            AFontSizeBlock b{};
            b.h = h;
            b.lastchar = 127;
            for (int i = 0; i < kAFontGlyphSlots; ++i)
                b.glyphs[i] = {0, int8_t(i % 16 - 3), int8_t(i % 3 - 1), int8_t(i % 11), 0, 0, 1, 1};
            f->m_blocks.push_back(b);
        }
        f->m_pages.push_back(&page);
        return f;
    }();
    return font;
}

float FloatAt(const uint8_t* p)
{
    uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 9 || size > 4096)
        return 0;
    float width = FloatAt(data + 1), pointX = FloatAt(data + 5);
    if (!std::isfinite(width) || !std::isfinite(pointX) || std::fabs(width) > 1e6f || std::fabs(pointX) > 1e6f)
        return 0;
    std::string text(reinterpret_cast<const char*>(data + 9), size - 9);
    text = text.c_str();
    NQWnd parent(nullptr, nullptr);
    parent.SetSize(width, 600);
    CTextDraw label(nullptr, &parent);
    label.m_font = MadeUpFont();
    label.SetWordWrap(data[0] & 1);
    label.SetIndent(data[0] & 2);
    label.SetAlignment((data[0] >> 2) & 3);
    label.SetText(text.c_str());
    label.SetPosition(0, 0);
    label.Layout();
    for (auto& batch : label.m_glyphs.batches)
        for (size_t i = 0; i < batch->positions.size(); i += 3) {
            float x = batch->positions[i], y = batch->positions[i + 1];
            Check(std::isfinite(x) && std::isfinite(y), "finite vertex");
            Check(x >= label.m_glyphs.clip[0] && x <= label.m_glyphs.clip[2], "vertex inside the clip (x)");
            Check(y >= label.m_glyphs.clip[1] && y <= label.m_glyphs.clip[3], "vertex inside the clip (y)");
        }
    label.GetTextWidth(-1);
    float x, y;
    label.GetCharPos(int(text.size() / 2), &x, &y);
    int index = label.CharFromPoint(pointX, 20);
    Check(index >= 0 && index <= int(text.size()), "character index");
    return 0;
}
