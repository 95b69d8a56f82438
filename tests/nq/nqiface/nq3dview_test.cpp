// The 3D view: projecting camera-space points onto the widget, the object
// list records, and drawing without objects.
#include <gtest/gtest.h>

#include "nq/nqiface/nq3dview.h"
#include "widgettest.h"

namespace {

class View3DTest : public WidgetTest {};

TEST_F(View3DTest, ProjectPointMapsCameraSpaceOntoTheWidget)
{
    NQ3DView view(nullptr, dialog.get());
    view.SetPosition(100, 50);
    view.SetSize(200, 100);
    const float v = 1 / (1.1547005f * 2);   // depth 2
    struct Case {
        float p[3];
        float out[3];
    } cases[] = {
        {{0, 0, 2}, {200, 100, 2}},                                      // on the axis: the centre
        {{0, 1, 2}, {200, 50 + 100 * (0.5f - v), 2}},                    // up is up the screen
        {{1, 0, 2}, {100 + 200 * (0.5f + 0.5f * v), 100, 2}},            // U x F = +x, scaled by h / w
        {{3, 4, -1}, {200, 100, -1}},                                    // behind: the centre
        {{3, 4, 0}, {200, 100, 0}},
    };
    for (const Case& c : cases) {
        float out[3];
        view.ProjectPoint(c.p, out);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], c.out[i], 1e-3) << c.p[0] << "," << c.p[1] << "," << c.p[2] << " [" << i << "]";
    }
}

TEST_F(View3DTest, ObjectRecordsOfOtherSizesAreIgnored)
{
    NQ3DView view(nullptr, dialog.get());
    auto* object = reinterpret_cast<NQMeshObject*>(0x1000);   // never touched
    NQ3DView::ObjectRecord add{object, 8}, wrong{object, 4};
    view.SetProperty(PROP_ADD_ITEM, &wrong);
    EXPECT_TRUE(view.m_objects.empty());
    view.SetProperty(PROP_ADD_ITEM, &add);
    view.SetProperty(PROP_ADD_ITEM, &add);
    EXPECT_EQ(view.m_objects.size(), 2u);
    view.SetProperty(PROP_REMOVE_ITEM, &wrong);
    EXPECT_EQ(view.m_objects.size(), 2u);
    view.SetProperty(PROP_REMOVE_ITEM, &add);
    EXPECT_TRUE(view.m_objects.empty());
}

TEST_F(View3DTest, EmptyViewDrawsOnlyItsChildren)
{
    NQ3DView view(nullptr, dialog.get());
    view.SetSize(100, 100);
    NQWnd child(nullptr, &view);
    gl->hooks.ClearTrace();
    view.Draw(sv->m_renderer);
    EXPECT_EQ(gl->Count("GetViewport"), 0);
    EXPECT_EQ(gl->Count("PushMatrix"), 0);
}

}  // namespace
