// The image and the static-text widgets.
#include <gtest/gtest.h>

#include "nq/nqiface/nqicon.h"
#include "widgettest.h"

namespace {

class IconTest : public WidgetTest {};

// Image names starting with "c" set the diffuse colour from red, green and blue in 0 to 255. For
// example, 128 / 255 gives about 0.502. The texture is dropped and the alpha of 0.25 is kept.
TEST_F(IconTest, ImageNamesStartingWithCSetColourOrFlatDrawing)
{
    NQIcon icon(nullptr, nullptr, dialog.get());
    icon.m_material.diffuse[3] = 0.25f;
    icon.SetImage("c255,128,0", 0);
    EXPECT_EQ(icon.m_material.texturemap, nullptr);
    EXPECT_FLOAT_EQ(icon.m_material.diffuse[0], 1);
    EXPECT_NEAR(icon.m_material.diffuse[1], 0.502f, 1e-3);
    EXPECT_FLOAT_EQ(icon.m_material.diffuse[2], 0);
    EXPECT_FLOAT_EQ(icon.m_material.diffuse[3], 0.25f);
    // "c1" turns on flat drawing, and after a colour name `PROP_IMAGE` reads back as "".
    icon.SetImage("c1", 0);
    EXPECT_EQ(icon.m_drawflat, 1);
    const char* name = nullptr;
    EXPECT_EQ(icon.GetProperty(PROP_IMAGE, &name), PT_STRING);
    EXPECT_STREQ(name, "");
}

TEST_F(IconTest, OrientationIsSevenBitsAndRebuildsOnlyOnChange)
{
    NQIcon icon(nullptr, nullptr, dialog.get());
    int before = icon.m_rebuilds;
    // Setting the orientation to its current value of 0 causes no rebuild.
    icon.SetOrientation(0);
    EXPECT_EQ(icon.m_rebuilds, before);
    // Only the low seven bits are kept, so 0x85 & 0x7f gives 5, and the change rebuilds once.
    icon.SetOrientation(0x85);
    EXPECT_EQ(icon.m_orientation, 5);
    EXPECT_EQ(icon.m_rebuilds, before + 1);
    int32_t flags = 1;
    // Flags of 1 are stored as 13, which is 1 | 0xc.
    icon.SetProperty(PROP_MATERIAL_FLAGS, &flags);
    EXPECT_EQ(icon.m_material.flags, 13u);
}

TEST_F(IconTest, TransparentIconDrawsOnlyItsChildren)
{
    NQIcon icon(nullptr, nullptr, dialog.get());
    icon.SetPosition(10, 10);
    NQIcon child(nullptr, nullptr, &icon);
    child.SetPosition(12, 12);
    // With alpha 0 and flags 13, the icon itself draws nothing, so the one primitive counted comes
    // from the child.
    icon.m_material.diffuse[3] = 0;
    int32_t flags = 13;
    icon.SetProperty(PROP_MATERIAL_FLAGS, &flags);
    gl->hooks.ClearTrace();
    icon.Draw(sv->m_renderer);
    EXPECT_EQ(gl->Count("DrawPrimitive"), 1);
}

TEST_F(IconTest, LabelAlignmentTextAndBackground)
{
    NQLabel label("Hello", nullptr, dialog.get());
    // An alignment of 7 falls back to 0, while 2 is kept.
    label.SetAlignment(7);
    EXPECT_EQ(label.m_alignment, 0);
    label.SetAlignment(2);
    EXPECT_EQ(label.m_alignment, 2);
    int layouts = label.m_layouts;
    const char* same = "Hello";
    // Setting the same text causes no new layout; a different text causes exactly one.
    label.SetProperty(PROP_TEXT, &same);
    EXPECT_EQ(label.m_layouts, layouts);
    const char* other = "World";
    label.SetProperty(PROP_TEXT, &other);
    EXPECT_EQ(label.m_layouts, layouts + 1);

    // A back colour with alpha 0 makes no background, and alpha 0.5 makes one with flags 45.
    float clear[4] = {1, 0, 0, 0}, half[4] = {1, 0, 0, 0.5f};
    WndFloats c{clear}, h{half};
    label.SetProperty(PROP_BACKCOLOR, &c);
    EXPECT_EQ(label.m_background, nullptr);
    label.SetProperty(PROP_BACKCOLOR, &h);
    ASSERT_NE(label.m_background, nullptr);
    EXPECT_EQ(label.m_background->m_material.flags, 45u);
    label.SetProperty(PROP_BACKCOLOR, &c);
    EXPECT_NE(label.m_background, nullptr);   // kept once made
}

TEST_F(IconTest, LabelWithoutTextIgnoresTextChanges)
{
    // A label made without text keeps none: setting `PROP_TEXT` is ignored, and reading it gives
    // `PT_NONE`.
    NQLabel label(nullptr, nullptr, dialog.get());
    const char* text = "x";
    label.SetProperty(PROP_TEXT, &text);
    const char* got = nullptr;
    EXPECT_EQ(label.GetProperty(PROP_TEXT, &got), PT_NONE);
}

}  // namespace
