// Seeds of the font-description reader and of text layout.
#include <cstring>
#include <initializer_list>
#include <string>

#include "fuzzseeds/fuzzseeds.h"

using namespace std::string_literals;

namespace {

// The numbers separated by blanks, then a line break.
void AppendLine(std::string* text, std::initializer_list<int> values)
{
    // The separator starts empty so the first number has no blank before it; {9, 3, 12} gives "9 3
    // 12\n".
    const char* separator = "";
    for (int value : values) {
        *text += separator;
        *text += std::to_string(value);
        separator = " ";
    }
    *text += '\n';
}

// A description of two blocks in the generated fonts' layout.
std::string Description(int blocks)
{
    std::string text = "# seed font\n";
    for (int b = 0; b < blocks; ++b) {
        // The height grows by 4 per block: 12 for block 0, 16 for block 1.
        int h = 12 + 4 * b;
        // Each block opens with h*3/4, h/4 and h; for h = 12 that is "9 3 12", for h = 16 "12 4
        // 16".
        AppendLine(&text, {h * 3 / 4, h / 4, h});
        // Each code from 32 to 127 gets six numbers: the block, (c - 32) * h / 2, b * h, h / 2, 0,
        // h / 2 - 1; code 33 in block 0 gives "0 6 0 6 0 5".
        for (int c = 32; c <= 127; ++c)
            AppendLine(&text, {b, (c - 32) * h / 2, b * h, h / 2, 0, h / 2 - 1});
    }
    return text;
}

// Layout: one flags byte, width and x as four raw bytes each in the host's byte order, then the
// text.
std::string LayoutInput(uint8_t flags, float width, float x, const std::string& text)
{
    std::string out(1, char(flags));
    for (float f : {width, x}) {
        char bytes[4];
        memcpy(bytes, &f, sizeof bytes);
        out.append(bytes, sizeof bytes);
    }
    return out + text;
}

}  // namespace

std::vector<FuzzSeed> FontFileSeeds(const FuzzSeedPlace&)
{
    // Named font-0 to font-3: the one- and two-block descriptions, then two short hand-written
    // texts.
    return TextSeeds("font-", {Description(1), Description(2), "10 3\n", "8 2 10\n# a comment glyph\n1 2 3 4 5 6\n"});
}

std::vector<FuzzSeed> TextLayoutSeeds(const FuzzSeedPlace&)
{
    // The "\x7f" "ff0000red" split keeps the hex escape from taking in the following "ff0000"
    // digits.
    return TextSeeds("layout-", {
        LayoutInput(0, 200, 30, "a\tb"),
        LayoutInput(1, 75, 12, "aaa bbb ccc"),
        LayoutInput(3, 85, 40, "aaa bbb ccc\nddd"),
        LayoutInput(9, 60, 5, "\x7f" "ff0000red\x7fo plain ab-cdef"s),
        LayoutInput(1, 5, 0, "\x01\xff wide"s),
    });
}
