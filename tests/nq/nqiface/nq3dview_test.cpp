// The 3D view: projecting camera-space points onto the widget, the object
// list records, and drawing through the headless driver's trace: its own
// viewport, camera, light, ambient colour, fixed-light flag and shadows off
// while the objects draw, all given back afterwards; stereo clipping; the
// panel mode.
#include <gtest/gtest.h>

#include <cstdio>

#include "nq/display/gimage.h"
#include "nq/nqiface/nq3dview.h"
#include "nq/nqiface/nqifaceclient.h"
#include "nq/supervisor/effectbindings.h"
#include "nq/supervisor/nqobject.h"
#include "widgettest.h"

namespace {

// What the engine state was while a mesh object's children drew.
struct SeenState {
    int pass;
    int fixedLight;
    int shadows;
    NQLight* light0;
    NQLight* light1;
    float ambient[3];
};

// A child of a mesh object that records the borrowed state when it draws.
class StateProbe : public NQ3DObject {
public:
    explicit StateProbe(std::vector<SeenState>* seen) : seen_(seen) {}
    void Render(NQGL* gl, int pass) override
    {
        NQSupervisor* sv = CurrentSupervisor();
        seen_->push_back({pass, sv->m_backgroundPassLights, GetShadowConsole()->rdoshadows, gl->GetLight(0),
                          gl->GetLight(1), {sv->m_sceneAmbient[0], sv->m_sceneAmbient[1], sv->m_sceneAmbient[2]}});
    }

private:
    std::vector<SeenState>* seen_;
};

class View3DTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        view = std::make_unique<NQ3DView>(nullptr, dialog.get());
        view->SetPosition(100, 50);
        view->SetSize(200, 100);
        object.AddChild(new StateProbe(&seen));
        view->AddObject(&object);
        renderer = sv->m_renderer;
        renderer->AddLight(&sun);
        renderer->AddLight(&key);
        sv->SetAmbientColor(0.1f, 0.2f, 0.4f);
        gl->hooks.ClearTrace();
    }
    void TearDown() override
    {
        view.reset();
        renderer->RemoveLight(0);
        renderer->RemoveLight(1);
        WidgetTest::TearDown();
    }
    static std::string F(const char* format, double a, double b, double c, double d)
    {
        char line[160];
        snprintf(line, sizeof line, format, a, b, c, d);
        return line;
    }
    // The state given back after the view drew.
    void ExpectRestored()
    {
        EXPECT_EQ(renderer->GetLight(0), &sun);
        EXPECT_EQ(renderer->GetLight(1), &key);
        EXPECT_EQ(sv->m_backgroundPassLights, 0);
        EXPECT_EQ(GetShadowConsole()->rdoshadows, 1);
        EXPECT_FLOAT_EQ(sv->m_sceneAmbient[0], 0.1f);
        EXPECT_FLOAT_EQ(sv->m_sceneAmbient[2], 0.4f);
    }
    void ExpectBorrowedWhileDrawing(size_t draws)
    {
        float grey[4] = {0.3f, 0.3f, 0.3f, 1};
        SRGBToLinearColor(grey, grey);
        ASSERT_EQ(seen.size(), draws);
        for (const SeenState& s : seen) {
            EXPECT_EQ(s.fixedLight, 1);
            EXPECT_EQ(s.shadows, 0);
            EXPECT_EQ(s.light0, view->m_light);
            EXPECT_EQ(s.light1, nullptr);
            EXPECT_FLOAT_EQ(s.ambient[0], grey[0]);
        }
    }

    std::unique_ptr<NQ3DView> view;
    NQMeshObject object;
    NQLight sun, key;
    NQGL* renderer = nullptr;
    std::vector<SeenState> seen;
};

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
    renderer->SetState(26, 1);   // not even the panel mode touches the lights
    view.Draw(sv->m_renderer);
    EXPECT_EQ(gl->Count("GetViewport"), 0);
    EXPECT_EQ(gl->Count("PushMatrix"), 0);
    EXPECT_EQ(gl->Count("RemoveLight"), 0);
    renderer->SetState(26, 0);
}

TEST_F(View3DTest, NormalModeDrawsInItsOwnViewportAndGivesTheStateBack)
{
    renderer->SetViewport(0, 0, 1, 1);
    gl->hooks.ClearTrace();
    view->Draw(renderer);
    const double W = renderer->displayWidth, H = renderer->displayHeight;
    const std::vector<std::string> expected = {
        "GetViewport",
        "SetFieldOfView 60",
        F("SetViewport %g %g %g %g", float(100.5 / W), float(50.5 / H), float(200.5 / W), float(100.5 / H)),
        "SetCamera 0 0 0 0 0 0 1 0 1 0",
        "SetFragmentProgram null", "SetVertexProgram null", "SetProgram null",
        "SetFragmentProgram null", "SetVertexProgram null", "SetProgram null",
        "SetViewport 0 0 1 1",
    };
    EXPECT_EQ(TraceOf({"GetViewport", "SetViewport", "SetFieldOfView", "SetCamera", "SetFragmentProgram",
                       "SetVertexProgram", "SetProgram", "SetScissor"}),
              expected);
    // The view's light takes slot 0 for the drawing; both lights come back
    // in their slots.
    const std::vector<std::string> lights = {"GetLight 0", "RemoveLight 0", "GetLight 1", "RemoveLight 1",
                                             "AddLight -> 0", "RemoveLight 0", "AddLight -> 0", "AddLight -> 1"};
    std::vector<std::string> got = TraceOf({"GetLight", "RemoveLight", "AddLight"});
    // The probe asks for lights 0 and 1 while it draws: drop its four lines.
    ASSERT_EQ(got.size(), lights.size() + 4);
    got.erase(got.begin() + 5, got.begin() + 9);
    EXPECT_EQ(got, lights);

    ExpectBorrowedWhileDrawing(2);   // opaque, then blended
    EXPECT_EQ(seen[0].pass, 0);
    EXPECT_EQ(seen[1].pass, 1);
    ExpectRestored();
}

TEST_F(View3DTest, StereoShiftsEachEyeAndClipsToTheView)
{
    renderer->SetViewport(0, 0, 1, 1);
    const double W = renderer->displayWidth, H = renderer->displayHeight;
    const double sx = W / GetScreenWidth(), sy = H / GetScreenHeight();
    for (int eye : {1, 2}) {
        renderer->SetState(10, eye);
        renderer->SetState(13, 8);
        gl->hooks.ClearTrace();
        view->Draw(renderer);
        const double fx = 100.5 / W + (eye == 1 ? -8 : 8) / W;
        const float x = float(fx), y = float(50.5 / H), w = float(200.5 / W), h = float(100.5 / H);
        const std::vector<std::string> expected = {
            F("SetViewport %g %g %g %g", x, y, w, h),
            F("SetScissor %g %g %g %g", float(x * sx), float(y * sy), float(w * sx), float(h * sy)),
            "SetState 14 1",
            "SetViewport 0 0 1 1",
            "SetState 14 0",
        };
        EXPECT_EQ(TraceOf({"SetViewport", "SetScissor", "SetState 14"}), expected) << "eye " << eye;
    }
    renderer->SetState(10, 0);
    renderer->SetState(13, 0);
    ExpectRestored();
}

TEST_F(View3DTest, PanelModeDrawsIntoTheFlippedTransformWithoutChildren)
{
    NQWnd child(nullptr, view.get());
    child.SetSize(10, 10);
    bool childDrew = false;
    struct : NQWnd {
        using NQWnd::NQWnd;
        void Draw(NQGL*) override { *drew = true; }
        bool* drew = nullptr;
    } marker(nullptr, view.get());
    marker.drew = &childDrew;
    renderer->SetState(26, 1);
    gl->hooks.ClearTrace();
    view->Draw(renderer);
    renderer->SetState(26, 0);
    EXPECT_FALSE(childDrew);
    // Both lists of each object in turn, within the current transform.
    ExpectBorrowedWhileDrawing(2);
    ExpectRestored();
    const std::vector<std::string> trace = TraceOf({"PushMatrix", "PopMatrix", "Scale", "LoadIdentity", "SetViewport"});
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(trace[0], "PushMatrix");
    EXPECT_EQ(trace[1], "Scale 1 -1 1");
    EXPECT_EQ(trace.back(), "PopMatrix");
    EXPECT_EQ(gl->Count("LoadIdentity"), 0);
    EXPECT_EQ(gl->Count("SetViewport"), 0);

    view->Draw(renderer);   // normal mode again: the children draw over the objects
    EXPECT_TRUE(childDrew);
}

}  // namespace
