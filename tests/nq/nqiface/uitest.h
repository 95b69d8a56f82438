// Helpers of the drawing tests of the widget kit: a made-up font whose
// glyphs are all 10 pixels wide (tab unit 40), fake page textures, and a
// scene with the supervisor over the headless render driver whose archive
// holds the fonts and widget images fontgen made (the sample skin, or the
// test card). Compiled with NQ_PICTURE_DRIVER (a driver record's name) and
// NQ_PICTURE_DRIVER_FILE (its plug-in file), the scene draws with that
// driver instead, and skips where it is not usable.
#ifndef TESTS_NQ_NQIFACE_UITEST_H
#define TESTS_NQ_NQIFACE_UITEST_H

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "nq/kernel/raylib.h"
#include "nq/nqiface/afont.h"
#include "nq/nqiface/quadbatch.h"
#include "nq/supervisor/nqobjecttest.h"

namespace uitest {

// Blocks of the given cell heights; every glyph tracks `tracking` pixels,
// quads are `tracking - 1` wide, on page 0 (or page 1 for the codes listed).
inline void MakeFont(AFont* font, std::initializer_list<int> heights, int tracking = 10,
                     std::initializer_list<int> secondPage = {})
{
    static NQTexture pages[2] = {};
    font->m_blocks.clear();
    for (int h : heights) {
        AFontSizeBlock b{};
        b.h = int16_t(h);
        b.lastchar = 127;
        for (int i = 0; i < kAFontGlyphSlots; ++i)
            b.glyphs[i] = {0, int8_t(tracking), 0, int8_t(tracking - 1), 0, 0, 1, 1};
        for (int code : secondPage)
            b.glyphs[code - kAFontFirstChar].texid = 1;
        font->m_blocks.push_back(b);
    }
    font->m_pages.assign({&pages[0], &pages[1]});
}

inline std::vector<NQTexture*> BatchTextures(const QuadBatchList& list)
{
    std::vector<NQTexture*> out;
    for (auto& b : list.batches)
        out.push_back(b->material.texturemap);
    return out;
}

// x of every quad's top-left corner, in list order.
inline std::vector<float> QuadLefts(const QuadBatchList& list)
{
    std::vector<float> out;
    for (auto& b : list.batches)
        for (size_t v = 0; v < b->positions.size(); v += 12)
            out.push_back(b->positions[v]);
    return out;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The widget images' two sets: the sample skin (packed into the sample data)
// and the test card, whose nine-slice pieces each have a colour of their own.
enum class Skin { Sample, TestCard };

inline std::string GeneratedPath(const std::string& name, Skin skin = Skin::Sample)
{
    return std::string(NQ_BINARY_DIR) + (skin == Skin::TestCard ? "/data-ui-testcard/" : "/data-ui/") + name;
}

// The archive entries the tests registered, removed by RemoveGenerated.
inline std::vector<std::string>& GeneratedEntries()
{
    static std::vector<std::string> names;
    return names;
}

// Registers a generated file as an archive entry under name (by default its
// own name).
inline void AddGenerated(const std::string& file, const std::string& name = "", Skin skin = Skin::Sample)
{
    std::string bytes = ReadFile(GeneratedPath(file, skin));
    ASSERT_FALSE(bytes.empty()) << file;
    std::string entry = name.empty() ? file : name;
    rlAddMemoryFile(entry.c_str(), bytes.data(), bytes.size());
    GeneratedEntries().push_back(entry);
}

inline void RemoveGenerated()
{
    for (const std::string& name : GeneratedEntries())
        rlRemoveMemoryFile(name.c_str());
    GeneratedEntries().clear();
}

// A supervisor over the headless driver with the generated fonts and the
// widget images of one set (the sample skin unless a test asks otherwise).
class UIScene : public scenetest::SceneTest {
protected:
    explicit UIScene(Skin skin = Skin::Sample) : skin_(skin) {}
    void SetUp() override
    {
        SceneTest::SetUp();
        for (const char* face : {"Play-Bold", "DejaVuSansCondensed-Bold", "default"}) {
            AddGenerated(std::string("fonts/") + face + ".txt");
            AddGenerated(std::string("fonts/") + face + "_0.png");
        }
        for (const char* image : {"images/new/frame.png", "images/new/int_tab_off.tga", "images/new/int_tab_on.tga",
                                  "images/new/int_tabbox_ur.tga", "images/station/hud_display.png",
                                  "images/cursors/arrow.png", "images/new/line.png", "images/int_button.tga",
                                  "images/int_button_left.tga", "images/int_button_right.tga",
                                  "images/int_button_down.tga", "images/treeleaf.png",
                                  "images/treebranchexpanded.png", "images/treebranchcollapsed.png",
                                  "images/station/button.png", "images/station/progressbar.png",
                                  "images/station/scrollbar_background.png", "images/station/scrollbar_button.png",
                                  "images/station/scrollbar_button_up.png",
                                  "images/station/scrollbar_button_down.png",
                                  "images/station/scrollbar_button_up_sel.png",
                                  "images/station/scrollbar_button_down_sel.png"})
            AddGenerated(image, "", skin_);
#ifdef NQ_PICTURE_DRIVER
        // The same pictures drawn by another render driver, chosen by name.
        box.Install(std::string(NQ_BINARY_DIR) + "/drivers/" NQ_PICTURE_DRIVER_FILE, NQ_PICTURE_DRIVER_FILE);
        box.WriteSettings("[Quorvath]\nVideoDriver=" NQ_PICTURE_DRIVER "\n");
#endif
        StartWithDriver();
#ifdef NQ_PICTURE_DRIVER
        const char* chosen = sv->GetVideoDriverName();
        if (!chosen || std::string(chosen) != NQ_PICTURE_DRIVER)
            GTEST_SKIP() << "the " NQ_PICTURE_DRIVER " driver is not usable here";
#endif
    }
    void TearDown() override
    {
        AFont::ResetRegistry();
        sv.reset();
        RemoveGenerated();
    }

private:
    Skin skin_;
};

}  // namespace uitest

#endif
