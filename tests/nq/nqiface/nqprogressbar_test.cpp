// The progress bar: the split of its parts by value, orientation and mode,
// the nine-slice ends, the colour target and the draw calls.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "nq/nqiface/nqprogressbar.h"
#include "nq/nqiface/nqsegmentedicon.h"
#include "widgettest.h"

namespace {

// Fixture for every progress bar test: a bar at (100, 50), 200 wide and 20 high, in the dialog;
// the tests write its members directly and then rebuild or draw.
class ProgressbarTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        bar = std::make_unique<NQProgressbar>(nullptr, dialog.get());
        bar->SetPosition(100, 50);
        bar->SetSize(200, 20);
    }
    void TearDown() override
    {
        bar.reset();
        WidgetTest::TearDown();
    }
    // x0, y0, x1, y1 of a plain part (corners 0 and 2 of its quad).
    std::array<float, 4> Rect(int part) const
    {
        const auto& p = bar->m_records[part].positions;
        return {p[0][0], p[0][1], p[2][0], p[2][1]};
    }
    std::unique_ptr<NQProgressbar> bar;
};

TEST_F(ProgressbarTest, PartsSplitAtTheValue)
{
    struct Case {
        int orientation, trinary;
        float value, second;
        std::array<float, 4> lower, upper, middle;
    };
    const Case cases[] = {
        // horizontal: the lower part fills from the left
        {0, 0, 0.25f, 0, {100, 50, 150, 70}, {150, 50, 300, 70}, {}},
        {0, 0, -3, 0, {100, 50, 100, 70}, {100, 50, 300, 70}, {}},
        {0, 0, 7, 0, {100, 50, 300, 70}, {300, 50, 300, 70}, {}},
        // vertical: from the bottom
        {1, 0, 0.25f, 0, {100, 65, 300, 70}, {100, 50, 300, 65}, {}},
        // trinary: the middle between the two values, either order
        {0, 1, 0.75f, 0.25f, {100, 50, 150, 70}, {250, 50, 300, 70}, {150, 50, 250, 70}},
        {0, 1, 0.25f, 0.75f, {100, 50, 150, 70}, {250, 50, 300, 70}, {150, 50, 250, 70}},
        {1, 1, 0.75f, 0.25f, {100, 65, 300, 70}, {100, 50, 300, 55}, {100, 55, 300, 65}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << " value " << c.value);
        bar->m_orientation = c.orientation;
        bar->m_trinary = c.trinary;
        bar->m_value = c.value;
        bar->m_secondvalue = c.second;
        bar->RebuildGeometry();
        // A rebuild leaves the bar clean, so a later draw does not rebuild again.
        EXPECT_EQ(bar->m_dirty, 0);
        // Record 1 holds the lower, filled part, record 0 the upper part and record 2 the middle
        // part of a trinary bar.
        EXPECT_EQ(Rect(1), c.lower);
        EXPECT_EQ(Rect(0), c.upper);
        if (c.trinary) {
            EXPECT_EQ(Rect(2), c.middle);
        }
        // A plain, unsegmented part is a single quad.
        EXPECT_EQ(bar->m_records[0].primitive.count, 4);
    }
}

// With both ends at 5 the scale is infinite, so a value at or below the ends must give an empty
// bar (split at x 100) and one above must give a full bar (split at x 300), not NaN from infinity
// times zero.
TEST_F(ProgressbarTest, EqualEndsGiveAnEmptyOrFullBarNeverNaN)
{
    bar->m_minimum = bar->m_maximum = 5;
    // Float division by zero gives positive infinity here.
    bar->m_scale = 1 / (bar->m_maximum - bar->m_minimum);   // infinite
    for (auto [value, split] : {std::pair{5.0f, 100.0f}, {4.0f, 100.0f}, {6.0f, 300.0f}}) {
        bar->m_value = value;
        bar->RebuildGeometry();
        EXPECT_EQ(Rect(1)[2], split) << value;
        for (const auto& p : bar->m_records[1].positions)
            EXPECT_FALSE(std::isnan(p[0]));
    }
}

// The bar is 20 thick, so each end is 10 wide; a 4 × 4 vertex grid gives 16 vertices, and its nine
// quads of two triangles give 9 × 6 = 54 indices.
TEST_F(ProgressbarTest, SegmentedPartsHaveEndsOfHalfTheThickness)
{
    bar->m_segmented = 1;
    bar->m_centre[0] = bar->m_centre[1] = bar->m_centre[2] = bar->m_centre[3] = 0.5f;
    bar->m_value = 0.5f;
    bar->m_dirty = 1;
    bar->RebuildGeometry();
    const auto& r = bar->m_records[1];
    EXPECT_EQ(r.primitive.count, 16);
    EXPECT_EQ(r.primitive.data.trianglearray.numindices, 54);
    // columns x: 100, 110, 190, 200 (lower part 100 .. 200, ends 10 wide)
    const float xs[4] = {100, 110, 190, 200};
    for (int c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(r.positions[c][0], xs[c]);
    // Vertex 4 begins the second grid row: 50 plus the 10-pixel end gives y 60.
    EXPECT_FLOAT_EQ(r.positions[4][1], 60);
    EXPECT_FLOAT_EQ(r.texcoords[1][0], 0.5f);
    // the index list: quad at vertex 5 is (5, 6, 9) (9, 6, 10)
    const uint16_t* index = r.primitive.data.trianglearray.index;
    const uint16_t centre[6] = {5, 6, 9, 9, 6, 10};
    EXPECT_TRUE(std::equal(centre, centre + 6, index + 24));
}

// A segmented part is laid out as a segmented icon over the part's
// rectangle whose borders scale with the bar's thickness, clipped alike.
TEST_F(ProgressbarTest, SegmentedPartsAreLaidOutAsSegmentedIcons)
{
    const float uv[4] = {0, 0.25f, 1, 0.75f}, centre[4] = {0.25f, 0.375f, 0.625f, 0.5f};
    std::copy(uv, uv + 4, bar->m_uv);
    std::copy(centre, centre + 4, bar->m_centre);
    bar->m_segmented = 1;
    bar->m_value = 0.3f;
    // The upper part stretches to x 300, so narrowing the dialog to 250 makes the clipping visible
    // in the vertex positions.
    dialog->SetSize(250, 480);   // the clip cuts the upper part at x 250
    bar->RebuildGeometry();
    NQSegmentedIcon icon(nullptr, nullptr, dialog.get());
    icon.SetUV(uv[0], uv[1], uv[2], uv[3]);
    icon.SetSegments(centre[0], centre[2], centre[1], centre[3]);
    // Border widths of 20 match the bar's 20-pixel thickness.
    icon.m_segment[0] = icon.m_segment[1] = 20;
    struct Part {
        int record;
        float x0, x1;
    } parts[] = {{1, 100, 160}, {0, 160, 300}};
    for (const Part& p : parts) {
        icon.SetPosition(p.x0, 50);
        icon.SetSize(p.x1 - p.x0, 20);
        const auto& r = bar->m_records[p.record];
        for (int v = 0; v < 16; ++v) {
            EXPECT_FLOAT_EQ(r.positions[v][0], icon.m_positions[v][0]) << p.record << " " << v;
            EXPECT_FLOAT_EQ(r.positions[v][1], icon.m_positions[v][1]) << p.record << " " << v;
            EXPECT_FLOAT_EQ(r.texcoords[v][0], icon.m_texcoords[v][0]) << p.record << " " << v;
            EXPECT_FLOAT_EQ(r.texcoords[v][1], icon.m_texcoords[v][1]) << p.record << " " << v;
        }
    }
}

TEST_F(ProgressbarTest, ColourTargetAndMaterialFlags)
{
    float grey[4] = {0.3f, 0.3f, 0.3f, 0.3f}, blue[4] = {0.5f, 0.7f, 1, 0.75f};
    WndFloats all{grey}, one{blue};
    // While no colour target is set, the colour reaches all four part materials; once the target
    // is 1, only material 1 takes the next colour.
    bar->SetProperty(PROP_BACKCOLOR, &all);
    bar->m_colortarget = 1;
    bar->SetProperty(PROP_BACKCOLOR, &one);
    int32_t flags = 1;
    bar->SetProperty(PROP_MATERIAL_FLAGS, &flags);
    for (int part = 0; part < 4; ++part) {
        const float* expected = part == 1 ? blue : grey;
        EXPECT_TRUE(std::equal(expected, expected + 4, bar->m_materials[part]->diffuse)) << part;
    }
    EXPECT_EQ(bar->m_materials[1]->flags, 13u);
    // A target of -1 sends the flags to every material again.
    bar->m_colortarget = -1;
    flags = 2;
    bar->SetProperty(PROP_MATERIAL_FLAGS, &flags);
    for (NQMaterial* material : bar->m_materials)
        EXPECT_EQ(material->flags, 2u);
}

// The trinary bar draws three primitives. The middle part's material follows the order of the two
// values at draw time: 0.75 above 0.25 picks material 2, and 0.1 below it picks material 3, even
// without a rebuild.
TEST_F(ProgressbarTest, DrawRebuildsOnlyWhenDirtyAndPicksTheMiddleMaterial)
{
    bar->m_trinary = 1;
    bar->m_value = 0.75f;
    bar->m_secondvalue = 0.25f;
    gl->hooks.ClearTrace();
    bar->Draw(sv->m_renderer);
    EXPECT_EQ(gl->Count("DrawPrimitive"), 3);
    EXPECT_EQ(bar->m_records[2].primitive.material, bar->m_materials[2]);
    const int rebuilds = bar->m_rebuilds;
    bar->m_value = 0.1f;   // written without the dirty flag: no rebuild
    bar->Draw(sv->m_renderer);
    EXPECT_EQ(bar->m_rebuilds, rebuilds);
    EXPECT_EQ(bar->m_records[2].primitive.material, bar->m_materials[3]);
    bar->m_trinary = 0;
    // A size change marks the bar dirty, so the next draw rebuilds once; with the trinary flag
    // off, only two parts are drawn.
    bar->SetSize(100, 20);
    gl->hooks.ClearTrace();
    bar->Draw(sv->m_renderer);
    EXPECT_EQ(bar->m_rebuilds, rebuilds + 1);
    EXPECT_EQ(gl->Count("DrawPrimitive"), 2);
}

TEST_F(ProgressbarTest, ImagesAreHeldOnceAndReleasedOnReplace)
{
    // Parts that use the same image share one texture, and each part holds its own reference.
    // Loading the image for part 0 adds a reference, and clearing part 1 gives its reference back,
    // restoring the earlier count.
    bar->SetImage(1, "images/new/frame.png");
    NQTexture* texture = bar->m_materials[1]->texturemap;
    ASSERT_NE(texture, nullptr);
    const int refs = texture->refcount;
    bar->SetImage(0, "images/new/frame.png");
    EXPECT_EQ(texture->refcount, refs + 1);
    bar->SetImage(1, nullptr);
    EXPECT_EQ(bar->m_materials[1]->texturemap, nullptr);
    EXPECT_EQ(texture->refcount, refs);
}

}  // namespace
