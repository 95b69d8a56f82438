// Fuzzes the bitmap font's description reader and the line breaker on what
// it read.
// Input: the bytes of a font description ("fonts/<name>.txt").
//  - Every block read has a cell height of 1 to 1024, ends at character
//    127, and every glyph's page index lies in 0..127 and at most at the
//    highest index answered.
//  - The size choice of a font with blocks always has a block, and breaking
//    a text line with it ends inside the text, at or after the line's start.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"
#include "nq/nqiface/afont.h"

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "check failed: %s\n", what);
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    void* copy = NQMalloc(size + 1);
    memcpy(copy, data, size);
    RaylibFile* file = rlOpenMemory(copy, size);
    AFont font;
    int highest = font.ReadDescription(file);
    rlfclose(file);
    Check(highest >= 0 && highest <= 127, "highest page index");
    for (const AFontSizeBlock& b : font.m_blocks) {
        Check(b.h >= 1 && b.h <= 1024, "cell height");
        Check(b.lastchar == 127, "last character");
        for (const AFontGlyph& g : b.glyphs)
            Check(g.texid >= 0 && g.texid <= highest, "page index of a glyph");
    }
    if (font.m_blocks.empty())
        return 0;
    static const char kText[] = "The quick\tbrown fox-jumps \x7f" "ff0000over\x7fo the lazy dog\n";
    AFontSize choice = font.GetSize(1, float(font.m_blocks[0].h));
    Check(choice.block != nullptr, "size choice");
    AFontLine line = font.BreakLine(kText, int(sizeof kText - 1), false, 60, choice);
    Check(line.end >= line.start && line.end <= int(sizeof kText - 1), "line end");
    return 0;
}
