// The two sets of widget images fontgen makes: the sample skin and the test
// card agree in names and sizes, so a picture drawn from either places the
// same pieces; the test card gives each nine-slice piece its own colour, and
// the sample skin's panels stretch without seams (every row between the
// side rims is one colour).
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "nq/display/gimage.h"
#include "nq/kernel/raylib.h"
#include "uitest.h"

namespace {

struct Loaded {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;   // B, G, R, A bytes in memory order
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

Loaded Load(const std::string& name, uitest::Skin skin)
{
    Loaded out;
    std::string bytes = uitest::ReadFile(uitest::GeneratedPath(name, skin));
    EXPECT_FALSE(bytes.empty()) << name;
    const std::string entry = "test/widgetimage" + name.substr(name.rfind('.'));
    rlAddMemoryFile(entry.c_str(), bytes.data(), bytes.size());
    GImage image;
    if (image.loadfile(entry.c_str()) >= 0 && image.shift == 2) {
        out.width = image.width;
        out.height = image.height;
        out.pixels.resize(size_t(image.width) * size_t(image.height));
        memcpy(out.pixels.data(), image.ptr, out.pixels.size() * 4);
    }
    image.Free();
    rlRemoveMemoryFile(entry.c_str());
    EXPECT_GT(out.width, 0) << name;
    return out;
}

// The nine-slice images with their grids (the centre rectangle's fractions).
struct NineSlice {
    const char* name;
    float x0, y0, x1, y1;
};
const NineSlice kNineSlices[] = {
    {"images/new/int_tab_off.tga", 0.25f, 0.25f, 0.75f, 0.75f},
    {"images/new/int_tab_on.tga", 0.25f, 0.25f, 0.75f, 0.75f},
    {"images/new/int_tabbox_ur.tga", 0.25f, 0.25f, 0.75f, 0.75f},
    {"images/new/frame.png", 0.25f, 0.25f, 0.75f, 0.75f},
    {"images/station/hud_display.png", 0.5f, 0.375f, 0.8125f, 0.625f},
    {"images/station/hud_logpanel_display.tga", 0.515625f, 0.375f, 0.609375f, 0.625f},
    {"images/int_button.tga", 0.25f, 0.25f, 0.75f, 0.75f},
    {"images/station/button.png", 0.25f, 0.25f, 0.75f, 0.75f},
    {"images/station/progressbar.png", 0.25f, 0.25f, 0.75f, 0.75f},
    {"images/station/scrollbar_background.png", 0.25f, 0.25f, 0.75f, 0.75f},
    {"images/station/scrollbar_button.png", 0.25f, 0.25f, 0.75f, 0.75f},
};

const char* const kOtherImages[] = {
    "images/cursors/arrow.png", "images/cursors/cross.png", "images/cursors/arrow_large.png",
    "images/cursors/cross_large.png", "images/new/line.png",
    "images/int_button_left.tga", "images/int_button_right.tga", "images/int_button_down.tga",
    "images/treeleaf.png", "images/treebranchexpanded.png", "images/treebranchcollapsed.png",
    "images/station/scrollbar_button_up.png", "images/station/scrollbar_button_down.png",
    "images/station/scrollbar_button_up_sel.png", "images/station/scrollbar_button_down_sel.png",
};

TEST(WidgetImages, BothSetsHaveTheSameImagesOfTheSameSizes)
{
    std::vector<std::string> names(std::begin(kOtherImages), std::end(kOtherImages));
    for (const NineSlice& n : kNineSlices)
        names.push_back(n.name);
    for (const std::string& name : names) {
        Loaded sample = Load(name, uitest::Skin::Sample), card = Load(name, uitest::Skin::TestCard);
        EXPECT_EQ(sample.width, card.width) << name;
        EXPECT_EQ(sample.height, card.height) << name;
    }
}

TEST(WidgetImages, TestCardPiecesHaveColoursOfTheirOwnAndSampleSkinHasNoSeams)
{
    for (const NineSlice& n : kNineSlices) {
        Loaded card = Load(n.name, uitest::Skin::TestCard);
        ASSERT_GT(card.width, 2) << n.name;
        // The middle of each cell of the 3 x 3 grid.
        const int xs[3] = {int(n.x0 * card.width) / 2, int((n.x0 + n.x1) / 2 * card.width),
                           int((1 + n.x1) / 2 * card.width)};
        const int ys[3] = {int(n.y0 * card.height) / 2, int((n.y0 + n.y1) / 2 * card.height),
                           int((1 + n.y1) / 2 * card.height)};
        std::set<uint32_t> colours;
        for (int y : ys)
            for (int x : xs)
                colours.insert(card.At(x, y));
        EXPECT_EQ(colours.size(), 9u) << n.name;

        Loaded sample = Load(n.name, uitest::Skin::Sample);
        for (int y = 0; y < sample.height; ++y)
            for (int x = 2; x < sample.width - 1; ++x)
                ASSERT_EQ(sample.At(x, y), sample.At(1, y)) << n.name << " at " << x << ", " << y;
    }
}

}  // namespace
