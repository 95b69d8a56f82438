// The radar's HUD overlay on the headless render driver: nav-point markers
// in front of the viewer (and none behind, none while hidden), the
// destination arrows beside the destination's marker, the viewport put back
// after drawing, the target box (screen brackets or the 3D root box, placed
// by the visible mesh), the three-screen shift, and the radar element's
// target arrow and lead-off marker (flat or as a billboard).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "drivers/nqglheadless/headlessgl.h"
#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "quorvath2/oe/objectengine.h"
#include "nq/display/gimage.h"
#include "nq/nqiface/nqicon.h"
#include "nq/nqiface/nqifaceclient.h"
#include "nq/supervisor/nqobject.h"
#include "quorvath2/oe/obbtree.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath3/clientconsole.h"
#include "quorvath3/headlesssupervisor.h"
#include "quorvath3/radar.h"
#include "quorvath3/radarelement.h"

namespace {

// A nav point of another node: name, blip type and activation radius.
class NavPoint : public Object {
public:
    const char* name = "Gate";
    int32_t type = 12;
    float radius = 100;

    long Do(int command, ...) override
    {
        va_list args;
        va_start(args, command);
        void* arg = va_arg(args, void*);
        va_end(args);
        if (!arg)
            return 0;
        switch (command) {
        case 5: *static_cast<const char**>(arg) = name; return 1;
        case 84: *static_cast<int32_t*>(arg) = type; return 1;
        case 90: *static_cast<float*>(arg) = radius; return 1;
        default: return 0;
        }
    }
};

// A nav point of node 2 with the next free object id.
NavPoint* AddNavPointTo(ObjectEngine& engine, GVector position, int32_t type = 12)
{
    auto* nav = new NavPoint;
    nav->key = MakeObjectKey(static_cast<uint16_t>(engine.remote_objects.Count() + 1), 2);
    nav->collision_class = kKindNavPoint;
    nav->position = position;
    nav->type = type;
    engine.AddObject(nav, 0);
    return nav;
}

// A target with a one-box collision tree (half-extents 10, 20, 30 about the
// origin) and, when given, a visible mesh that places it.
class Hull : public Object {
public:
    Hull()
    {
        node.axes[0] = {1, 0, 0};
        node.axes[1] = {0, 1, 0};
        node.axes[2] = {0, 0, 1};
        node.centre = {0, 0, 0};
        node.halfExtents[0] = 10;
        node.halfExtents[1] = 20;
        node.halfExtents[2] = 30;
        tree.numNodes = 1;
        tree.nodes = &node;
        shape.kind = 1;
        shape.tree = &tree;
        shape.scale[0] = 2;
        shape.scale[1] = shape.scale[2] = 1;
    }
    ~Hull() override { shape.tree = nullptr; }

    long Do(int command, ...) override
    {
        va_list args;
        va_start(args, command);
        void* arg = va_arg(args, void*);
        va_end(args);
        if (command != 57 || !mesh || !arg)
            return 0;
        *static_cast<NQ3DObject**>(arg) = mesh;
        return 1;
    }

    OBBNode node{};
    OBBTree tree{};
    NQ3DObject* mesh = nullptr;
};

// Keeps the positions and texture coordinates of every primitive drawn.
class CapturingGL : public headless::HeadlessGL {
public:
    using HeadlessGL::HeadlessGL;
    struct Drawn {
        uint32_t kind;
        std::vector<float> positions;  // three per vertex
        std::vector<float> texcoords;  // two per vertex, strips only
    };
    void DrawPrimitive(NQPrimitive* p, int arg) override
    {
        Drawn d{p->kind, {}, {}};
        const uint32_t k = p->kind & NQPRIM_KIND_MASK;
        const float* positions = k == NQPRIM_STRIP4 || k == NQPRIM_STRIP ? p->data.strip.vertex
                                                                          : p->data.linearray.position;
        if (positions)
            d.positions.assign(positions, positions + 3 * p->count);
        if ((k == NQPRIM_STRIP4 || k == NQPRIM_STRIP) && p->data.strip.texcoord)
            d.texcoords.assign(p->data.strip.texcoord, p->data.strip.texcoord + 2 * p->count);
        drawn.push_back(std::move(d));
        HeadlessGL::DrawPrimitive(p, arg);
    }
    // The draws of one kind word so far.
    std::vector<Drawn> Of(uint32_t kind) const
    {
        std::vector<Drawn> out;
        for (const Drawn& d : drawn)
            if (d.kind == kind)
                out.push_back(d);
        return out;
    }
    // The same, and a clean record for what comes next.
    std::vector<Drawn> Take(uint32_t kind)
    {
        std::vector<Drawn> out = Of(kind);
        drawn.clear();
        return out;
    }
    std::vector<Drawn> drawn;
};

// Smallest and largest x and y of a draw's vertices.
struct Extent {
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    explicit Extent(const std::vector<float>& p)
    {
        for (size_t i = 0; i + 2 < p.size(); i += 3) {
            x0 = std::min(x0, p[i]), x1 = std::max(x1, p[i]);
            y0 = std::min(y0, p[i + 1]), y1 = std::max(y1, p[i + 1]);
        }
    }
};

bool TraceHas(const std::vector<std::string>& lines, const std::string& start)
{
    for (const std::string& line : lines)
        if (line.rfind(start, 0) == 0)
            return true;
    return false;
}

// A shown radar over the engine, looking down +z from the origin.
std::unique_ptr<Radar> StartRadar(ObjectEngine& engine)
{
    engine.own_node = 1;
    TheObjectEngine = &engine;
    GetRadarHooks() = RadarHooks{};
    GetHUDSettings() = HUDSettings{};
    auto radar = std::make_unique<Radar>();
    Matrix3 identity;
    Matrix3Identity(&identity);
    radar->SetView({0, 0, 0}, identity);
    radar->shown = true;
    return radar;
}

class HUDOverlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        radar_ = StartRadar(engine_);
        NQGLHeadless_SetTraceEnabled(1);
        NQGLHeadless_ClearTrace();
    }
    void TearDown() override
    {
        GetClientVariableStorage().rTargetBoxMode = 0;
        radar_.reset();
        engine_.Clear();
        TheObjectEngine = nullptr;
    }
    Hull* AddHull(GVector position)
    {
        auto* hull = new Hull;
        hull->key = MakeObjectKey(static_cast<uint16_t>(engine_.remote_objects.Count() + 1), 2);
        hull->position = position;
        engine_.AddObject(hull, 0);
        radar_->SetSelection(hull->key);
        EXPECT_EQ(radar_->SelectedKey(), hull->key);
        return hull;
    }
    std::vector<std::string> Trace()
    {
        std::vector<std::string> lines = NQGLHeadlessTraceLines(NQGLHeadless_CopyTrace);
        NQGLHeadless_ClearTrace();
        return lines;
    }
    NavPoint* AddNavPoint(GVector position, int32_t type) { return AddNavPointTo(engine_, position, type); }
    // Screen quads the overlay drew.
    int QuadsDrawn()
    {
        int quads = 0;
        for (const std::string& line : NQGLHeadlessTraceLines(NQGLHeadless_CopyTrace))
            quads += line.rfind("DrawPrimitive 0x4005 4", 0) == 0;
        NQGLHeadless_ClearTrace();
        return quads;
    }

    CapturingGL gl_{headless::StartSettings{"Headless", {}, 640, 480, 32, 1}};
    ObjectEngine engine_;
    std::unique_ptr<Radar> radar_;
};

TEST_F(HUDOverlay, NavPointsInFrontGetAMarker)
{
    AddNavPoint({0, 0, 500}, 12);
    AddNavPoint({0, 0, -500}, 12);  // behind the viewer
    radar_->DrawHUD(&gl_);
    EXPECT_EQ(QuadsDrawn(), 1);
    radar_->shown = false;
    radar_->DrawHUD(&gl_);
    EXPECT_EQ(QuadsDrawn(), 0);
}

TEST_F(HUDOverlay, TheThreeKilometreNavPointFollowsItsSwitchAndTheDestinationGetsArrows)
{
    AddNavPoint({0, 0, 500}, 13);
    radar_->show3000mNavPoint = false;
    radar_->DrawHUD(&gl_);
    EXPECT_EQ(QuadsDrawn(), 0);
    radar_->show3000mNavPoint = true;
    radar_->DrawHUD(&gl_);
    EXPECT_EQ(QuadsDrawn(), 1);
    radar_->destinationType = 13;
    radar_->DrawHUD(&gl_);
    EXPECT_EQ(QuadsDrawn(), 1 + 6) << "three arrows on each side";
}

TEST_F(HUDOverlay, TheViewportIsPutBackAfterDrawing)
{
    float before[4], after[4];
    gl_.SetViewport(0, 0, 1, 1);
    gl_.GetViewport(before);
    radar_->viewport[0] = 0.25f;
    radar_->viewport[2] = 0.5f;
    AddNavPoint({0, 0, 500}, 12);
    radar_->DrawHUD(&gl_);
    gl_.GetViewport(after);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(after[i], before[i]);
}

// The radar element's ARROW mode points at the target unless the target
// lies within 15 degrees of the nose.
TEST_F(HUDOverlay, TheTargetArrowHidesNearTheNose)
{
    NQiupRadar widget;
    widget.SetPosition(100, 100);
    widget.SetSize(64, 64);
    widget.SetMode(NQiupRadar::ARROW);
    NavPoint* target = AddNavPoint({0, 0, 1000}, 12);
    struct Case {
        float degrees;
        int quads;
    } cases[] = {{0, 0}, {14.9f, 0}, {16, 1}, {90, 1}, {180, 1}};
    for (const Case& c : cases) {
        const float a = c.degrees * 3.14159265f / 180;
        target->position = {1000 * std::sin(a), 0, 1000 * std::cos(a)};
        radar_->SetSelection(target->key);
        ASSERT_EQ(radar_->SelectedKey(), target->key);
        widget.Draw(&gl_);
        EXPECT_EQ(QuadsDrawn(), c.quads) << c.degrees;
    }
}

// LEADOFF draws one square about the lead point of its port, none without
// a port, a target, or with the target behind.
TEST_F(HUDOverlay, TheLeadOffMarkerNeedsAPortAndATargetInFront)
{
    NQiupRadar widget;
    widget.SetSize(32, 32);
    widget.SetMode(NQiupRadar::LEADOFF);
    widget.Draw(&gl_);
    EXPECT_EQ(QuadsDrawn(), 0) << "no port";
    widget.m_portId = 0;
    widget.Draw(&gl_);
    EXPECT_EQ(QuadsDrawn(), 0) << "no target";
    NavPoint* target = AddNavPoint({0, 0, 800}, 12);
    radar_->SetSelection(target->key);
    widget.Draw(&gl_);
    EXPECT_EQ(QuadsDrawn(), 1);
    target->position = {0, 0, -800};
    widget.Draw(&gl_);
    EXPECT_EQ(QuadsDrawn(), 0) << "behind";
}

}  // namespace

namespace {

// Brackets on the screen by default; with "rTargetBoxMode" the twelve edges
// of the root box, its half-extents scaled per axis (x by 2), drawn in the
// world under the target's pose, which the visible mesh gives when there is
// one.
TEST_F(HUDOverlay, TheTargetBoxIsScreenBracketsOrTheRootBoxInTheWorld)
{
    Hull* hull = AddHull({0, 0, 500});
    NQ3DObject mesh;
    mesh.m_position = {30, 40, 600};
    hull->mesh = &mesh;
    NQGLHeadless_ClearTrace();
    radar_->DrawHUD(&gl_);
    EXPECT_EQ(gl_.Take(0x8003).size(), 1u) << "sixteen bracket ends";
    EXPECT_FALSE(TraceHas(Trace(), "PushMatrix"));

    GetClientVariableStorage().rTargetBoxMode = 1;
    radar_->DrawHUD(&gl_);
    const std::vector<CapturingGL::Drawn> boxes = gl_.Take(NQPRIM_LINES);
    ASSERT_EQ(boxes.size(), 1u);
    const std::vector<float>& p = boxes[0].positions;
    ASSERT_EQ(p.size(), 24u * 3);
    std::set<std::vector<float>> corners;
    std::set<std::pair<std::vector<float>, std::vector<float>>> edges;
    const float full[3] = {40, 40, 60};
    for (int e = 0; e < 12; ++e) {
        std::vector<float> a(&p[e * 6], &p[e * 6 + 3]), b(&p[e * 6 + 3], &p[e * 6 + 6]);
        int differing = 0;
        for (int k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(std::fabs(a[k]), full[k] / 2) << "corner on the scaled box";
            if (a[k] != b[k]) {
                ++differing;
                EXPECT_FLOAT_EQ(std::fabs(a[k] - b[k]), full[k]) << "edge along axis " << k;
            }
        }
        EXPECT_EQ(differing, 1);
        corners.insert(a);
        corners.insert(b);
        edges.insert(std::minmax(a, b));
    }
    EXPECT_EQ(corners.size(), 8u);
    EXPECT_EQ(edges.size(), 12u);
    const std::vector<std::string> lines = Trace();
    std::vector<std::string> placement;
    for (const std::string& line : lines)
        if (line.rfind("PushMatrix", 0) == 0 || line.rfind("Translate", 0) == 0 ||
            line.rfind("RotateQuaternion", 0) == 0 || line.rfind("DrawPrimitive 0x3 ", 0) == 0 ||
            line.rfind("PopMatrix", 0) == 0)
            placement.push_back(line.substr(0, line.find(' ', line.find(' ') + 1)));
    const std::vector<std::string> expected = {"PushMatrix", "Translate 30", "RotateQuaternion 0",
                                               "DrawPrimitive 0x3", "PopMatrix"};
    EXPECT_EQ(placement, expected);
    EXPECT_TRUE(TraceHas(lines, "Translate 30 40 600"));
}

// The brackets span the projected corners of the box about the visible
// mesh's place, not the object's: the box (x 30..70, z 470..530 there) is
// widest at its near corners.
TEST_F(HUDOverlay, TheBracketsFollowTheVisibleMesh)
{
    Hull* hull = AddHull({0, 0, 500});
    NQ3DObject mesh;
    mesh.m_position = {50, 0, 500};
    hull->mesh = &mesh;
    radar_->DrawHUD(&gl_);
    const std::vector<CapturingGL::Drawn> brackets = gl_.Take(0x8003);
    ASSERT_EQ(brackets.size(), 1u);
    const Extent e(brackets[0].positions);
    float x0, x1, y0, y1, unused;
    ASSERT_TRUE(radar_->ProjectToScreen(&gl_, {30, 0, 530}, false, &x0, &unused));
    ASSERT_TRUE(radar_->ProjectToScreen(&gl_, {70, 0, 470}, false, &x1, &unused));
    ASSERT_TRUE(radar_->ProjectToScreen(&gl_, {50, 20, 470}, false, &unused, &y0));
    ASSERT_TRUE(radar_->ProjectToScreen(&gl_, {50, -20, 470}, false, &unused, &y1));
    EXPECT_NEAR(e.x0, x0, 0.01f);
    EXPECT_NEAR(e.x1, x1, 0.01f);
    EXPECT_NEAR(e.y0, std::min(y0, y1), 0.01f);
    EXPECT_NEAR(e.y1, std::max(y0, y1), 0.01f);
}

// The destination arrows are the destination icon, 16 pixels each here,
// three on each side of the marker and mirrored on the left so that all
// point at it.
TEST_F(HUDOverlay, TheDestinationArrowsAreTheMirroredIconBesideTheMarker)
{
    ASSERT_NE(radar_->DestinationIcon(), nullptr);
    EXPECT_EQ(radar_->DestinationIcon()->m_material.flags, 3u | 0xc);
    AddNavPoint({0, 0, 500}, 13);
    radar_->destinationType = 13;
    radar_->DrawHUD(&gl_);
    const std::vector<CapturingGL::Drawn> quads = gl_.Take(0x4005);
    ASSERT_EQ(quads.size(), 7u);
    const Extent marker(quads[0].positions);
    const float size = GetHUDSettings().navMarkerSize, w = GetHUDSettings().destArrowIconSize;
    ASSERT_FLOAT_EQ(marker.x1 - marker.x0, 2 * size);
    const float centreY = (marker.y0 + marker.y1) / 2;
    const float lefts[6] = {marker.x0 - w, marker.x0 - 2 * w, marker.x0 - 3 * w,
                            marker.x1, marker.x1 + w, marker.x1 + 2 * w};
    for (int i = 0; i < 6; ++i) {
        const CapturingGL::Drawn& arrow = quads[1 + i];
        const Extent e(arrow.positions);
        EXPECT_FLOAT_EQ(e.x0, lefts[i]) << i;
        EXPECT_FLOAT_EQ(e.x1 - e.x0, w) << i;
        EXPECT_FLOAT_EQ(e.y0, centreY - w / 2) << i;
        EXPECT_FLOAT_EQ(e.y1 - e.y0, w) << i;
        // The image's left edge (u 0, the arrow's tip) lies toward the marker.
        ASSERT_EQ(arrow.texcoords.size(), 8u);
        for (int v = 0; v < 4; ++v) {
            const bool markerSide = i < 3 ? arrow.positions[v * 3] == e.x1 : arrow.positions[v * 3] == e.x0;
            EXPECT_EQ(arrow.texcoords[v * 2] == 0, markerSide) << i << " vertex " << v;
        }
    }
}

// LEADOFF while the interface is drawn into the 3D scene: a square facing
// the camera at the lead point itself, half-size (W / 2) x distance x
// (W / 2) / 40 x 0.0053, drawn in the world with the camera at the origin;
// state 26 is off while drawing and back on afterwards.
TEST_F(HUDOverlay, TheLeadOffMarkerIsABillboardWhileTheInterfaceIsInTheScene)
{
    NQiupRadar widget;
    widget.SetSize(32, 32);
    widget.SetMode(NQiupRadar::LEADOFF);
    widget.m_portId = 0;
    NavPoint* target = AddNavPoint({0, 0, 800}, 12);
    radar_->SetSelection(target->key);
    gl_.drawn.clear();
    gl_.SetState(26, 1);
    NQGLHeadless_ClearTrace();
    widget.Draw(&gl_);
    EXPECT_EQ(gl_.GetState(26), 1);
    const std::vector<CapturingGL::Drawn> quads = gl_.Take(NQPRIM_STRIP);
    ASSERT_EQ(quads.size(), 1u);
    const float h = 16 * (800 * 16 / 40.0f * 0.0053f);
    const float expected[4][3] = {{h, h, 800}, {h, -h, 800}, {-h, h, 800}, {-h, -h, 800}};
    for (int v = 0; v < 4; ++v)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(quads[0].positions[v * 3 + k], expected[v][k], 1e-3f) << v << " " << k;
    std::vector<std::string> order;
    for (const std::string& line : Trace())
        for (const char* name : {"SetState 26", "PushMatrix", "LoadIdentity", "DrawPrimitive", "PopMatrix"})
            if (line.rfind(name, 0) == 0)
                order.push_back(name);
    const std::vector<std::string> want = {"SetState 26", "PushMatrix", "LoadIdentity", "DrawPrimitive",
                                           "PopMatrix", "SetState 26"};
    EXPECT_EQ(order, want);

    target->position = {0, 0, -800};
    widget.Draw(&gl_);
    EXPECT_TRUE(gl_.Take(NQPRIM_STRIP).empty()) << "behind";
    gl_.SetState(26, 0);
    target->position = {0, 0, 800};
    widget.Draw(&gl_);
    EXPECT_EQ(gl_.Take(0x4005).size(), 1u) << "flat again";
}

// The overlay on a supervisor whose render driver captures what it draws:
// the skin's destination icon and the three-screen layout.
class HUDOnDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        NQGLHeadless_Reset();
        NQGLHeadless_SetTraceEnabled(1);
        NQSupervisor::SetDriverDirectory((dir_.Root() / "nodrivers").c_str());
        NQSupervisor::SetSettingsFile((dir_.Root() / "config.ini").c_str());
        dir_.Write("config.ini", "[Quorvath]\nskin=skins/blue/\n");
        std::filesystem::create_directories(dir_.Root() / "skins/blue");
        uint32_t pixels[16 * 16];
        std::fill(std::begin(pixels), std::end(pixels), 0xff8040c0u);
        ASSERT_EQ(WritePNG("skins/blue/hud_nav_target.png", 16, 16, 64, 32, pixels, 0, 0), 1);
        sv_ = std::make_unique<NQSupervisor>();
        sv_->m_directvideodriver = sv_->m_renderer = &gl_;
        radar_ = StartRadar(engine_);
    }
    void TearDown() override
    {
        radar_.reset();
        engine_.Clear();
        TheObjectEngine = nullptr;
        sv_.reset();
        NQSupervisor::SetSettingsFile(nullptr);
        NQSupervisor::SetDriverDirectory(nullptr);
        NQGLHeadless_Reset();
    }

    ScopedWorkDir dir_;
    CapturingGL gl_{headless::StartSettings{"Headless", {}, 640, 480, 32, 1}};
    std::unique_ptr<NQSupervisor> sv_;
    ObjectEngine engine_;
    std::unique_ptr<Radar> radar_;
};

TEST_F(HUDOnDriver, TheDestinationIconIsTheSkinsNavTargetImageAtSixteenPixels)
{
    NQIcon* icon = radar_->DestinationIcon();
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(icon->m_material.texturemap, nullptr);
    EXPECT_STREQ(icon->m_material.texturemap->name, "skins/blue/hud_nav_target.png");
    EXPECT_EQ(icon->m_size[0], 16);
    EXPECT_EQ(icon->m_size[1], 16);
}

// In the three-screen layout (driver state 7) the brackets and the markers
// move left by the same third of the screen width, so the brackets still
// sit about the object's marker.
TEST_F(HUDOnDriver, TheThreeScreenLayoutShiftsBracketsAndMarkersAlike)
{
    AddNavPointTo(engine_, {100, 0, 500});
    auto* hull = new Hull;
    hull->key = MakeObjectKey(9, 2);
    hull->position = {0, 0, 400};  // on the axis: the brackets centre on it
    engine_.AddObject(hull, 0);
    radar_->SetSelection(hull->key);
    ASSERT_EQ(radar_->SelectedKey(), hull->key);
    float centre[2][2], marker[2][2];
    for (int cap7 = 0; cap7 < 2; ++cap7) {
        gl_.SetState(7, cap7);
        gl_.drawn.clear();
        radar_->DrawHUD(&gl_);
        std::vector<CapturingGL::Drawn> quads = gl_.Of(0x4005);
        ASSERT_EQ(quads.size(), 1u);
        const Extent m(quads[0].positions);
        marker[cap7][0] = (m.x0 + m.x1) / 2, marker[cap7][1] = (m.y0 + m.y1) / 2;
        std::vector<CapturingGL::Drawn> brackets = gl_.Take(0x8003);
        ASSERT_EQ(brackets.size(), 1u);
        const Extent b(brackets[0].positions);
        centre[cap7][0] = (b.x0 + b.x1) / 2, centre[cap7][1] = (b.y0 + b.y1) / 2;
        float x, y;
        ASSERT_TRUE(radar_->ProjectToScreen(&gl_, hull->position, false, &x, &y));
        EXPECT_NEAR(centre[cap7][0], x, 0.01f) << cap7;
        EXPECT_NEAR(centre[cap7][1], y, 0.01f) << cap7;
    }
    const float third = GetScreenWidth() / 3.0f;
    EXPECT_NEAR(centre[0][0] - centre[1][0], third, 0.01f);
    EXPECT_NEAR(marker[0][0] - marker[1][0], third, 0.01f);
    EXPECT_FLOAT_EQ(centre[0][1], centre[1][1]);
    EXPECT_FLOAT_EQ(marker[0][1], marker[1][1]);
}

}  // namespace
