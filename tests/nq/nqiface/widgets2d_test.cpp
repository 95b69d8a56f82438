// Nine-slice images and framed windows, 2D lines, the mouse cursor and the
// tab control, with the generated widget images.
#include <gtest/gtest.h>

#include <cmath>

#include "nq/nqiface/gmouse.h"
#include "nq/nqiface/nq2dline.h"
#include "nq/nqiface/nqsegmentedicon.h"
#include "nq/nqiface/nqtabcontrol.h"
#include "uitest.h"
#include "wndtest.h"

namespace {

// Widgets sit under a parent of 1000 × 1000, set in the constructor, large enough that its bounds
// cut nothing unless a test moves or resizes it.
class Widgets2D : public uitest::UIScene {
protected:
    Widgets2D() : parent(nullptr, nullptr) { parent.SetSize(1000, 1000); }
    // Counts the DrawPrimitive calls of this one Draw, the trace being cleared first; a window's
    // children are drawn by the same call.
    int Draws(NQWnd* w)
    {
        gl->hooks.ClearTrace();
        w->Draw(sv->m_renderer);
        return gl->Count("DrawPrimitive");
    }
    NQWnd parent;
};

// Column and row lines of a grid.
std::vector<float> Columns(const NQSegmentedIcon& icon)
{
    // The 16 grid vertices are stored row by row, four to a row, so vertices 0 to 3 give the
    // column lines and 0, 4, 8, 12 the row lines.
    return {icon.m_positions[0][0], icon.m_positions[1][0], icon.m_positions[2][0], icon.m_positions[3][0]};
}
std::vector<float> Rows(const NQSegmentedIcon& icon)
{
    return {icon.m_positions[0][1], icon.m_positions[4][1], icon.m_positions[8][1], icon.m_positions[12][1]};
}

TEST_F(Widgets2D, NineSliceKeepsCornersAndStretchesTheRest)
{
    // frame.png is 64 texels wide, so the 0.25 and 0.75 cuts leave 16-texel borders; with a
    // segment size of 64 they are drawn 16 pixels wide.
    NQSegmentedIcon icon("images/new/frame.png", nullptr, &parent);
    ASSERT_NE(icon.m_material.texturemap, nullptr);
    EXPECT_EQ(icon.m_material.texturemap->width, 64);
    icon.SetSegments(0.25f, 0.75f, 0.25f, 0.75f);
    float segment = 64;
    icon.SetProperty(PROP_SEGMENT_WIDTH, &segment);
    icon.SetProperty(PROP_SEGMENT_HEIGHT, &segment);
    icon.SetPosition(10, 20);
    icon.SetSize(200, 100);
    EXPECT_EQ(icon.m_primitive.kind, 16390u);
    EXPECT_EQ(icon.m_primitive.count, 16);
    // Nine cells of two triangles each give 54 indices.
    EXPECT_EQ(icon.m_primitive.data.trianglearray.numindices, 54);
    EXPECT_EQ(Columns(icon), (std::vector<float>{10, 26, 194, 210}));   // 16, 168, 16
    EXPECT_EQ(Rows(icon), (std::vector<float>{20, 36, 104, 120}));      // 16, 68, 16
    // Vertex 5, the second row's second vertex, is the centre cell's top-left at u = 0.25; vertex
    // 10 is its bottom-right at v = 0.75.
    EXPECT_FLOAT_EQ(icon.m_texcoords[5][0], 0.25f);
    EXPECT_FLOAT_EQ(icon.m_texcoords[10][1], 0.75f);
    // Index 48 = 8 cells × 6 is where the ninth cell begins.
    EXPECT_EQ(icon.m_indices[48], 5);   // the centre cell last

    // Two 16-pixel borders make 32 the least size in each direction.
    icon.SetSize(20, 20);   // raised to the border
    EXPECT_EQ(icon.m_size[0], 32);
    EXPECT_EQ(icon.m_size[1], 32);

    // Mode 1 keeps the grid; mode 0 swaps it for a single quad whose fourth vertex lies on the
    // right edge, 10 + 32 = 42.
    int32_t zero = 0, one = 1;
    icon.SetProperty(PROP_SEGMENT_MODE, &one);
    EXPECT_EQ(icon.m_primitive.kind, 16390u);
    icon.SetProperty(PROP_SEGMENT_MODE, &zero);
    EXPECT_EQ(icon.m_primitive.kind, 16389u);   // one stretched quad
    EXPECT_EQ(icon.m_primitive.count, 4);
    EXPECT_FLOAT_EQ(icon.m_positions[3][0], 42);
}

TEST_F(Widgets2D, ClippedFrameShowsTheSameTexelsInTheSamePlaces)
{
    // The icon spans x 0..200 while the parent starts at 100, so the left border (0..16) collapses
    // onto x = 100 and the centre column is cut to 100..184, where u = 0.25 + (100 - 16) / 168 ×
    // 0.5 = 0.5.
    parent.SetPosition(100, 0);
    parent.SetSize(500, 500);
    NQSegmentedIcon icon("images/new/frame.png", nullptr, &parent);
    icon.SetSegments(0.25f, 0.75f, 0.25f, 0.75f);
    float segment = 64;
    icon.SetProperty(PROP_SEGMENT_WIDTH, &segment);
    icon.SetProperty(PROP_SEGMENT_HEIGHT, &segment);
    icon.SetPosition(0, 0);
    icon.SetSize(200, 100);
    EXPECT_EQ(Columns(icon), (std::vector<float>{100, 100, 184, 200}));
    // x = 100 lies in the centre segment (16 .. 184 carries 0.25 .. 0.75).
    EXPECT_FLOAT_EQ(icon.m_texcoords[0][0], 0.5f);
    // The collapsed border column shares the cut point's u; x = 184 is the centre's right end at u
    // = 0.75.
    EXPECT_FLOAT_EQ(icon.m_texcoords[1][0], 0.5f);
    EXPECT_FLOAT_EQ(icon.m_texcoords[2][0], 0.75f);
}

TEST_F(Widgets2D, TurnedGridsSwapTheirBorders)
{
    struct Case {
        int orientation;
        std::vector<float> columns;
        float firstU, firstV;
    } cases[] = {
        {1, {0, 16, 184, 200}, 1, 0},        // mirrored
        {3, {0, 16, 184, 200}, 1, 1},        // turned 180
        {2, {0, 8, 192, 200}, 0, 1},         // turned 90: columns carry v, B T wide
        {4, {0, 8, 192, 200}, 1, 0},
    };
    // The cuts differ per axis: 16-texel borders across, 8-texel ones down. Orientations 1 and 3
    // keep 16-pixel columns and only change which texture corner the first vertex shows;
    // orientations 2 and 4 lay the 8-texel top and bottom borders along x.
    for (const Case& c : cases) {
        NQSegmentedIcon icon("images/new/frame.png", nullptr, &parent);
        icon.SetSegments(0.25f, 0.75f, 0.125f, 0.875f);
        float segment = 64;
        icon.SetProperty(PROP_SEGMENT_WIDTH, &segment);
        icon.SetProperty(PROP_SEGMENT_HEIGHT, &segment);
        icon.SetProperty(PROP_ORIENTATION, &c.orientation);
        icon.SetPosition(0, 0);
        icon.SetSize(200, 100);
        EXPECT_EQ(Columns(icon), c.columns) << c.orientation;
        EXPECT_FLOAT_EQ(icon.m_texcoords[0][0], c.firstU) << c.orientation;
        EXPECT_FLOAT_EQ(icon.m_texcoords[0][1], c.firstV) << c.orientation;
    }
}

TEST_F(Widgets2D, TransparentImageWithFlagOneDrawsOnlyItsChildren)
{
    // An image name of this form makes an untextured icon whose colour comes from the numbers, 255
    // giving 1 and 0 giving 0.
    NQSegmentedIcon icon("c255,0,0", nullptr, &parent);
    EXPECT_EQ(icon.m_material.texturemap, nullptr);
    EXPECT_FLOAT_EQ(icon.m_material.diffuse[0], 1);
    EXPECT_FLOAT_EQ(icon.m_material.diffuse[1], 0);
    NQSegmentedIcon child("c0,255,0", nullptr, &icon);
    icon.SetPosition(10, 10);
    child.SetSize(8, 8);
    // One primitive for the icon and one for its child.
    EXPECT_EQ(Draws(&icon), 2);
    float clear[4] = {1, 0, 0, 0};
    WndFloats record{clear};
    icon.SetProperty(PROP_FORECOLOR, &record);
    int32_t flags = 1;
    // With a zero-alpha forecolour and material flags 1, the icon itself stops drawing while its
    // child still draws.
    icon.SetProperty(PROP_MATERIAL_FLAGS, &flags);
    EXPECT_EQ(icon.m_material.flags, 13u);
    EXPECT_EQ(Draws(&icon), 1);
    // A missing image leaves no texture, and PROP_IMAGE then reads back as an empty string of type
    // PT_STRING.
    NQSegmentedIcon missing("images/no/such.png", nullptr, &parent);
    EXPECT_EQ(missing.m_material.texturemap, nullptr);
    const char* name = nullptr;
    EXPECT_EQ(missing.GetProperty(PROP_IMAGE, &name), PT_STRING);
    EXPECT_STREQ(name, "");
}

TEST_F(Widgets2D, FrameStylesSetImageCentreAndInsets)
{
    // A new GWindow starts with material flags 31 and a segment size of 256.
    GWindow window(nullptr, &parent);
    EXPECT_EQ(window.m_material.flags, 31u);
    EXPECT_EQ(window.m_segment[0], 256);
    int32_t style = 9;   // type 4, mirrored
    window.SetProperty(PROP_ORIENTATION, &style);
    const char* name = nullptr;
    window.GetProperty(PROP_IMAGE, &name);
    EXPECT_STREQ(name, "images/station/hud_display.png");
    GWindowInsets insets = window.GetFrameInsets();
    EXPECT_EQ((std::vector<float>{insets.left, insets.top, insets.right, insets.bottom}),
              (std::vector<float>{8, 12, 18, 8}));
    // Reading PROP_ORIENTATION back gives 0x41, not the 9 written, and m_orientation keeps only
    // the mirroring.
    EXPECT_EQ(window.m_orientation, 1);
    int32_t word = 0;
    window.GetProperty(PROP_ORIENTATION, &word);
    EXPECT_EQ(word, 0x41);
    style = 14;   // 12 or more counts as 0
    window.SetProperty(PROP_ORIENTATION, &style);
    // With style 14 treated as 0 the top inset becomes 92, while the segment size stays 256
    // through both changes.
    EXPECT_EQ(window.GetFrameInsets().top, 92);
    EXPECT_EQ(window.m_segment[0], 256);
}

TEST_F(Widgets2D, PlainLinesGoThroughPixelCentresAndAreCutOneInside)
{
    parent.SetSize(50, 100);
    NQ2DLine line(false, nullptr, &parent);
    // Both ends are snapped to pixel centres: 10.7 becomes 10.5, 20.2 becomes 20.5, and the end
    // 10.7 + 20 = 30.7 becomes 30.5.
    line.SetPosition(10.7f, 20.2f);
    line.SetSize(20, 0);
    EXPECT_FALSE(line.m_hidden);
    EXPECT_EQ((std::vector<float>{line.m_positions[0][0], line.m_positions[0][1], line.m_positions[1][0]}),
              (std::vector<float>{10.5f, 20.5f, 30.5f}));
    // The parent is 50 wide, so the end at 110.7 is cut one pixel inside its right edge, at x =
    // 49.
    line.SetSize(100, 0);
    EXPECT_FLOAT_EQ(line.m_positions[1][0], 49.5f);   // cut at x = 49
    // A line lying wholly outside the parent is hidden and draws nothing; moving it back in shows
    // it again.
    line.SetPosition(-200, 20);
    EXPECT_TRUE(line.m_hidden);
    EXPECT_EQ(Draws(&line), 0);
    line.SetPosition(10, 20);
    EXPECT_FALSE(line.m_hidden);
    EXPECT_EQ(Draws(&line), 1);
    // A zero-length line is hidden and takes no hits.
    line.SetSize(0, 0);
    EXPECT_TRUE(line.m_hidden);
    EXPECT_FALSE(line.HitTest(10, 20));
}

TEST_F(Widgets2D, TexturedLinesScrollOneUnitASecond)
{
    NQ2DLine line(true, nullptr, &parent);
    // A half width of 2 puts the line's edges at y = 10 + 2 and 10 - 2.
    line.m_halfwidth = 2;
    line.SetTexture("images/new/line.png");
    ASSERT_NE(line.m_material.texturemap, nullptr);
    line.SetPosition(10, 10);
    line.SetSize(100, 0);
    EXPECT_FLOAT_EQ(line.m_positions[0][1], 12);   // P0 - n * h with n = (0, -1)
    EXPECT_FLOAT_EQ(line.m_positions[1][1], 8);
    // v runs from 10 at the first end to 0 at the other along the 100-pixel line.
    EXPECT_FLOAT_EQ(line.m_texcoords[0][1], 10);
    EXPECT_FLOAT_EQ(line.m_texcoords[2][1], 0);
    // Animate takes seconds: 0.25 adds a quarter unit, and another 0.75 completes a whole unit,
    // which wraps back to 10.
    line.Animate(0.25f);
    EXPECT_FLOAT_EQ(line.m_texcoords[0][1], 10.25f);
    line.Animate(0.75f);
    EXPECT_FLOAT_EQ(line.m_texcoords[0][1], 10);
    line.SetTexture(nullptr);
    EXPECT_EQ(line.m_material.texturemap, nullptr);
}

TEST_F(Widgets2D, CursorIsDrawnAroundItsHotSpot)
{
    // The list ends at nullptr; the missing image still counts as a cursor, so there are two.
    static const char* const images[] = {"images/cursors/arrow.png", "images/no/such.png", nullptr};
    const float hotspots[] = {0.5f, 0.5f, 0, 0};
    GMouse mouse(images, hotspots);
    EXPECT_EQ(mouse.m_count, 2);
    // The arrow is drawn 32 pixels square with its hot spot at its centre, so at 100, 100 it
    // covers 84..116.
    mouse.SetMousePosition(100, 100);
    EXPECT_EQ(Draws(&mouse), 1);
    EXPECT_EQ((std::vector<float>{mouse.m_positions[0][0], mouse.m_positions[0][1], mouse.m_positions[3][0],
                                  mouse.m_positions[3][1]}),
              (std::vector<float>{84, 84, 116, 116}));
    // A head scale of 0.25 shrinks it to 8 pixels about the same hot spot, 96..104; Draw rebuilds
    // the positions, and the scale is reset afterwards.
    mouse.SetHeadScale(0.25f, 0.25f);
    mouse.Draw(sv->m_renderer);
    EXPECT_EQ((std::vector<float>{mouse.m_positions[0][0], mouse.m_positions[3][0]}), (std::vector<float>{96, 104}));
    mouse.SetHeadScale(1, 1);

    // A cursor number past the count falls back to the first material.
    mouse.SetCursor(5);
    EXPECT_EQ(mouse.m_current, &mouse.m_materials[0]);
    float faded[4] = {1, 1, 1, -0.5f};
    // A negative alpha is stored as 0.5.
    mouse.SetCursorColor(0, faded);
    EXPECT_EQ(mouse.m_materials[0].flags, 31u);
    EXPECT_FLOAT_EQ(mouse.m_materials[0].diffuse[3], 0.5f);

    // Cursor 1 has no texture, so nothing is drawn; a hidden mouse draws nothing either.
    mouse.SetCursor(1);   // no texture: nothing drawn
    EXPECT_EQ(Draws(&mouse), 0);
    mouse.SetCursor(0);
    mouse.m_visible = 0;
    EXPECT_EQ(Draws(&mouse), 0);
    std::unique_ptr<NQObject> copy(mouse.Clone());
    EXPECT_EQ(static_cast<GMouse*>(copy.get())->m_count, 2);
}

class TabTest : public Widgets2D {
protected:
    // The owner records the commands the control sends; three tabs go into a 400 × 30 control at
    // 10, 20.
    TabTest() : tabs(&owner, &parent)
    {
        tabs.SetPosition(10, 20);
        tabs.SetSize(400, 30);
        for (const char* caption : {"One", "Second", "Three"})
            tabs.AddTab(caption);
    }
    // Width of tab n's caption, which the layout pads by 20.
    float Caption(int n) { return tabs.Tab(n)->GetCaptionWidth(); }
    RecordingOwner owner;
    NQTabControl tabs;
};

TEST_F(TabTest, TabsFormARowAndTheFillerTakesTheRest)
{
    ASSERT_EQ(tabs.TabCount(), 3);
    float x = 10;
    // Tabs are laid side by side from x = 10, each its caption width plus 20 wide and as tall as
    // the control, with ids 0, 1, 2 in order.
    for (int i = 0; i < 3; ++i) {
        float tx, ty;
        tabs.GetTabPosition(i, &tx, &ty);
        EXPECT_FLOAT_EQ(tx, x) << i;
        EXPECT_FLOAT_EQ(ty, 20);
        EXPECT_FLOAT_EQ(tabs.Tab(i)->m_size[0], Caption(i) + 20);
        EXPECT_FLOAT_EQ(tabs.Tab(i)->m_size[1], 30);
        EXPECT_EQ(tabs.Tab(i)->id, uint64_t(i));
        x += Caption(i) + 20;
    }
    // The filler starts after the last tab and reaches the control's right edge, 10 + 400 = 410.
    EXPECT_FLOAT_EQ(tabs.m_filler->m_pos[0], x);
    EXPECT_FLOAT_EQ(tabs.m_filler->m_size[0], 410 - x);
    EXPECT_EQ(tabs.Tab(0)->GetState(), 1);
    EXPECT_EQ(tabs.Tab(1)->GetState(), 0);
    float none[2];
    // Asking for a tab that does not exist writes 0.
    tabs.GetTabPosition(7, &none[0], &none[1]);
    EXPECT_EQ(none[0], 0);
}

TEST_F(TabTest, LeftSideMakesAColumnAndTurnsTheImages)
{
    // Side 2 stacks the tabs downwards, 32 pixels apart, all as wide as the widest caption plus
    // 20, with frame orientation 4.
    tabs.SetSize(400, 200);
    tabs.SetTabSide(2);
    float g = std::max({Caption(0), Caption(1), Caption(2)}) + 20;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(tabs.Tab(i)->m_pos[1], 20 + 32.0f * i);
        EXPECT_FLOAT_EQ(tabs.Tab(i)->m_size[0], g);
        EXPECT_EQ(tabs.Tab(i)->m_frame.m_orientation, 4);
    }
    // Three tabs take 96 pixels, so the filler starts at 20 + 96 and fills the remaining 104 of
    // the 200.
    EXPECT_FLOAT_EQ(tabs.m_filler->m_pos[1], 20 + 96);
    EXPECT_FLOAT_EQ(tabs.m_filler->m_size[1], 200 - 96);
    tabs.SetTabSide(3);
    EXPECT_EQ(tabs.Tab(0)->m_frame.m_orientation, 3);   // turned 180 degrees
    EXPECT_EQ(tabs.m_filler->m_orientation, 3);
}

TEST_F(TabTest, ClicksSelectAndReportTheTabsPosition)
{
    int32_t middle = 1;
    // Removing the middle tab leaves ids 0 and 2: ids are not renumbered, while positions are.
    tabs.SetProperty(PROP_REMOVE_ITEM, &middle);
    ASSERT_EQ(tabs.TabCount(), 2);
    EXPECT_EQ(tabs.Tab(1)->id, 2u);
    NQButton* third = tabs.Tab(1);
    // After the mouse calls 0x9 and then 0x8 inside the remaining second tab, both taken, that tab
    // is selected.
    EXPECT_EQ(tabs.OnMouseButton(0x9, 0, third->m_pos[0] + 2, third->m_pos[1] + 2), 1);
    EXPECT_EQ(tabs.OnMouseButton(0x8, 0, third->m_pos[0] + 2, third->m_pos[1] + 2), 1);
    EXPECT_EQ(tabs.m_selected, 1);
    EXPECT_EQ(third->GetState(), 1);
    EXPECT_EQ(tabs.Tab(0)->GetState(), 0);
    // The command reports the tab's position 1, not its id 2.
    EXPECT_EQ(owner.Take(), (std::vector<Cmd>{{tabs.id, CMD_TAB_SELECTED, 1}}));
    // A click from tab id 2 is reported again though that tab is already selected; a thumb grab
    // and a click from the filler's id are not reported.
    tabs.OnCommand(2, CMD_CLICK, 8);   // clicked again: reported again
    EXPECT_EQ(owner.Take().size(), 1u);
    tabs.OnCommand(2, CMD_THUMB_GRAB);
    tabs.OnCommand(0xffffffff, CMD_CLICK);   // the filler is no tab
    EXPECT_TRUE(owner.Take().empty());
    EXPECT_EQ(tabs.OnMouseButton(0x10, 0, third->m_pos[0] + 2, third->m_pos[1] + 2), 0);
    tabs.SelectTab(0);
    EXPECT_EQ(tabs.m_selected, 0);
    // Selecting a position past the end leaves m_selected at 0 yet unselects every tab.
    tabs.SelectTab(9);
    EXPECT_EQ(tabs.m_selected, 0);
    EXPECT_EQ(tabs.Tab(0)->GetState(), 0);   // no such tab: every tab unselected
}

}  // namespace
