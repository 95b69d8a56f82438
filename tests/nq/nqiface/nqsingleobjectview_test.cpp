// The single-object view: the model from a "file:name" spec, its placement,
// the spin with its fly-in, wrap and reset while hidden, the trackball drag,
// the properties and the projection of model-space points.
#include <gtest/gtest.h>

#include <cmath>

#include "nq/nqiface/nqifaceclient.h"
#include "nq/nqiface/nqsingleobjectview.h"
#include "nq/supervisor/meshmanager.h"
#include "nq/supervisor/nqmesh.h"
#include "nq/supervisor/nqobject.h"
#include "widgettest.h"

namespace {

constexpr float kRadius = 2;
// The spin angle that a newly loaded view starts from, and that a hidden view is reset to.
constexpr float kHalfPi = 1.5707964f;

class SingleObjectViewTest : public WidgetTest {
protected:
    // The mesh is registered under the name the spec refers to before the view exists. The view
    // covers (100, 50) to (300, 150), so its centre is (200, 100), which the drag and stereo cases
    // rely on.
    void SetUp() override
    {
        WidgetTest::SetUp();
        mesh = new NQMesh();
        mesh->m_radius = kRadius;
        AddNamedMesh(mesh, "soview_model");
        view = std::make_unique<NQSingleObjectView>(&owner, dialog.get());
        view->SetPosition(100, 50);
        view->SetSize(200, 100);
    }
    void TearDown() override
    {
        // The view goes before the mesh is released because its model's level points at that mesh.
        // StereoMode is global, so it is cleared for later tests.
        view.reset();
        StereoMode = false;
        RemoveNamedMesh("soview_model");
        ReleaseMesh(mesh);
        WidgetTest::TearDown();
    }
    void Load()
    {
        // The spec is a file path and a mesh name separated by a colon.
        const char* spec = "models/soview.nqm:soview_model";
        view->SetProperty(PROP_TEXT, &spec);
        ASSERT_NE(view->m_model, nullptr);
    }
    // Compares component by component, so q and -q fail even though they are the same rotation.
    static void ExpectQuat(const Quaternion& q, const Quaternion& want)
    {
        EXPECT_NEAR(q.x, want.x, 1e-5);
        EXPECT_NEAR(q.y, want.y, 1e-5);
        EXPECT_NEAR(q.z, want.z, 1e-5);
        EXPECT_NEAR(q.w, want.w, 1e-5);
    }
    // The automatic turn by twice a about y tipped by 0.15 radian.
    static Quaternion Turn(float a)
    {
        // The axis (0, cos 0.15, -sin 0.15) has unit length, so the result is a unit quaternion.
        // Here a is half the rotation angle.
        return {0, 0.98877108f * std::sin(a), -0.14943813f * std::sin(a), std::cos(a)};
    }

    NQMesh* mesh = nullptr;
    std::unique_ptr<NQSingleObjectView> view;
};

TEST_F(SingleObjectViewTest, SpecLoadsTheMeshOrOnlyRemovesTheModel)
{
    // The colour is set before the model exists, yet the loaded model's tint carries its green 0,
    // so the colour is applied on load. WndFloats takes a non-const pointer, hence the cast.
    const float red[4] = {1, 0, 0, 1};
    WndFloats colour{const_cast<float*>(red)};
    view->SetProperty(PROP_FORECOLOR, &colour);
    Load();
    EXPECT_EQ(view->m_model->m_levels[0].mesh, mesh);
    EXPECT_FLOAT_EQ(view->m_model->m_position.z, 2 * kRadius);   // ahead of the camera
    EXPECT_FLOAT_EQ(view->m_model->m_tint[1], 0);                 // the model colour
    ASSERT_EQ(view->m_objects.size(), 1u);
    EXPECT_EQ(view->m_objects.front(), view->m_model);
    const char* text = nullptr;
    EXPECT_EQ(view->GetProperty(PROP_TEXT, &text), PT_STRING);
    EXPECT_STREQ(text, "");   // the model text is not answered back

    // A spec without a file, without a name, or naming an unknown mesh drops the model loaded just
    // before and empties the object list.
    for (const char* spec : {"soview_model", "models/soview.nqm:", "", "models/none.nqm:no_such_model"}) {
        Load();
        view->SetModelSpec(spec);
        EXPECT_EQ(view->m_model, nullptr) << spec;
        EXPECT_TRUE(view->m_objects.empty()) << spec;
    }
    view->SetModelSpec(nullptr);
    EXPECT_EQ(view->m_model, nullptr);
}

TEST_F(SingleObjectViewTest, SpinTurnsAboutTheTippedAxisAndWraps)
{
    Load();
    float speed = 0;
    // PROP_ROW_WIDGET answers the spin speed: half a radian of angle per second.
    EXPECT_EQ(view->GetProperty(PROP_ROW_WIDGET, &speed), PT_FLOAT);
    EXPECT_FLOAT_EQ(speed, 0.5f);
    // The orientation uses the angle before the step, which is then advanced by 0.5 for one
    // second.
    view->Animate(1);
    ExpectQuat(view->m_model->m_orientation, Turn(kHalfPi));
    EXPECT_FLOAT_EQ(view->m_spinangle, kHalfPi + 0.5f);   // 1 radian a second: twice the angle
    view->Animate(1);
    ExpectQuat(view->m_model->m_orientation, Turn(kHalfPi + 0.5f));

    // 12.5 + 0.5 = 13 passes 4 pi (about 12.566), so 2 pi is taken off, leaving about 6.717 rather
    // than a reset to zero.
    view->m_spinangle = 12.5f;   // just below 4 pi: on from 2 pi without a jump
    view->Animate(1);
    EXPECT_NEAR(view->m_spinangle, 13.0f - 6.2831855f, 1e-5);

    // The mode goes in through PROP_ORIENTATION. Mode 0 sets z to 36 × angle + 2 radii, which is
    // 11 radii (22) at 0.25. Mode 7 behaves like mode 1.
    struct Case {
        int mode;
        float angle;
        float z;          // model position z, in radii
        bool turns;
    } cases[] = {
        {0, 0.25f, 36 * 0.25f + 2, true},   // flying in from far away
        {2, 0.25f, 2, true},                // plain spin: no fly-in
        {1, 0.25f, 2, false},               // no spin: angle and orientation stay
        {7, 1.0f, 2, false},
    };
    for (const Case& c : cases) {
        view->SetProperty(PROP_ORIENTATION, &c.mode);
        view->m_spinangle = c.angle;
        view->m_model->m_orientation = {0, 0, 0, 1};
        // A turning mode advances the angle by 0.05 in 0.1 s and sets the orientation from the
        // angle it had before the step.
        view->Animate(0.1f);
        EXPECT_FLOAT_EQ(view->m_model->m_position.z, c.z * kRadius) << c.mode;
        EXPECT_FLOAT_EQ(view->m_spinangle, c.turns ? c.angle + 0.05f : c.angle) << c.mode;
        ExpectQuat(view->m_model->m_orientation, c.turns ? Turn(c.angle) : Quaternion{0, 0, 0, 1});
    }
}

TEST_F(SingleObjectViewTest, HiddenViewParksTheModelAndResetsTheSpin)
{
    Load();
    // Two seconds move the angle away from its start so that the reset can be seen.
    view->Animate(2);
    view->Show(false);
    view->Animate(1);
    EXPECT_FLOAT_EQ(view->m_model->m_position.x, 999);
    EXPECT_FLOAT_EQ(view->m_spinangle, kHalfPi);
    view->Show(true);
    // Animate(0) after showing rebuilds the orientation from the reset angle without advancing it.
    view->Animate(0);
    ExpectQuat(view->m_model->m_orientation, Turn(kHalfPi));
}

TEST_F(SingleObjectViewTest, FirstButtonDragTurnsTheModelLikeATrackball)
{
    Load();
    view->Animate(0);
    const Quaternion before = view->m_model->m_orientation;
    Button(MB_LEFT | MB_DOWN, 200, 100);   // the centre
    EXPECT_EQ(CmdTarget::capture, static_cast<CmdTarget*>(view.get()));
    // 50 pixels right of centre is half of the 100-pixel half-width, which maps to (0.5, 0) on the
    // trackball.
    Move(250, 100);                        // half-way to the right edge
    GVector start, end;
    // The expected drag rotation is the normalised cross-and-dot quaternion of the two sphere
    // points, applied after the orientation held at the press.
    MapToSphere(&start, 0, 0);
    MapToSphere(&end, 0.5f, 0);
    Quaternion q;
    QuatFromCrossDot(&q, start, end);
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    Quaternion want = before;
    QuatMultiply(&want, {q.x / n, q.y / n, q.z / n, q.w / n});
    ExpectQuat(view->m_current, want);
    const float angle = view->m_spinangle;
    view->Animate(1);   // the model follows the drag; the angle keeps going
    ExpectQuat(view->m_model->m_orientation, want);
    EXPECT_FLOAT_EQ(view->m_spinangle, angle + 0.5f);
    Button(MB_LEFT, 250, 100);
    EXPECT_EQ(CmdTarget::capture, nullptr);
    EXPECT_EQ(view->m_dragging, 0);
    view->Animate(0);   // the spin takes over at the angle that kept advancing
    ExpectQuat(view->m_model->m_orientation, Turn(angle + 0.5f));
}

TEST_F(SingleObjectViewTest, OtherButtonHoldsTheTurnWithoutCapture)
{
    Load();
    view->Animate(0);
    const Quaternion held = view->m_model->m_orientation;
    // The other button sets m_dragging to 1 without capture. Moves are answered as handled, but
    // the orientation stays where it was.
    Button(MB_RIGHT | MB_DOWN, 200, 100);
    EXPECT_EQ(view->m_dragging, 1);
    EXPECT_EQ(CmdTarget::capture, nullptr);
    EXPECT_EQ(view->OnMouseMove(0, 260, 120), 1);
    view->Animate(1);
    ExpectQuat(view->m_model->m_orientation, held);
    // A disabled view refuses the button and answers 0.
    view->m_flags |= WF_DISABLED;
    EXPECT_EQ(view->OnMouseButton(MB_RIGHT, 0, 200, 100), 0);
}

TEST_F(SingleObjectViewTest, ProjectPointTurnsModelPointsOntoTheWidget)
{
    Load();
    // Spin mode 1 leaves the model unturned at 2 radii (z = 4) ahead.
    view->m_spinmode = 1;
    view->Animate(0);   // placed 2 radii ahead, not turned
    const float quarter[4] = {0, std::sqrt(0.5f), 0, std::sqrt(0.5f)};   // 90 degrees about y
    const Quaternion turn{quarter[0], quarter[1], quarter[2], quarter[3]};
    // Each case names the camera-space point that the model point should become: the turned point
    // plus the model's 4 units of depth. The base class projection of that point is the reference.
    struct Case {
        Quaternion orientation;
        float p[3];
        float camera[3];   // the point in the camera's space
    } cases[] = {
        {{0, 0, 0, 1}, {0, 0, 0}, {0, 0, 4}},
        {{0, 0, 0, 1}, {1, 0, 0}, {1, 0, 4}},
        {turn, {1, 0, 0}, {0, 0, 5}},   // x turned onto +z: further away
        {turn, {0, 0, 1}, {-1, 0, 4}},
    };
    for (const Case& c : cases) {
        view->SetModelOrientation(c.orientation);
        float out[3], want[3];
        view->ProjectPoint(c.p, out);
        view->NQ3DView::ProjectPoint(c.camera, want);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], want[i], 1e-4) << c.p[0] << c.p[1] << c.p[2] << " [" << i << "]";
    }
}

TEST_F(SingleObjectViewTest, StereoPlacesTheModelAtTheWidgetScaledToFit)
{
    // Stereo is switched on before loading, so placement happens in widget coordinates.
    StereoMode = true;
    Load();
    view->m_spinmode = 1;
    view->Animate(0);
    // s = half the widget height over the radius = 50 / 2 = 25, so the model fills the 100-pixel
    // height.
    const float s = 100 * 0.5f / kRadius;
    EXPECT_FLOAT_EQ(view->m_model->m_position.x, 200);
    // The widget centre (200, 100) with y negated.
    EXPECT_FLOAT_EQ(view->m_model->m_position.y, -100);
    EXPECT_FLOAT_EQ(view->m_model->m_scale.x, s);
    EXPECT_TRUE(view->m_model->m_flags & NQ3D_SCALED);
    const float p[3] = {1, 1, 1};
    float out[3];
    view->ProjectPoint(p, out);
    // (1, 1, 1) scaled by 25 and moved to the centre gives (225, 75, 25), with y turned back into
    // widget coordinates.
    EXPECT_FLOAT_EQ(out[0], 200 + s);
    EXPECT_FLOAT_EQ(out[1], 100 - s);
    EXPECT_FLOAT_EQ(out[2], s);

    view->m_spinmode = 0;   // the fly-in grows the model instead
    view->m_spinangle = 0.25f;
    view->Animate(0);
    // In mode 0 the fly-in scale is 2 × angle × s, which is 12.5 at angle 0.25.
    EXPECT_FLOAT_EQ(view->m_model->m_scale.x, 2 * 0.25f * s);
}

}  // namespace
