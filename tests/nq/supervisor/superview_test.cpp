// View, fog and lights of the supervisor: culling against the frustum of the
// start-up style views, screen points on the near plane, the setters seen
// by the headless render driver, both sorts of lights, their links to mesh
// objects and the gathering of the lights for a draw.
#include <algorithm>
#include <cmath>

#include "nq/supervisor/nqmesh.h"
#include "nqobjecttest.h"

namespace {

using scenetest::FakeMesh;
using scenetest::SceneTest;

// ---------------------------------------------------------------------------
// Frustum and culling

class ViewTest : public SceneTest {
protected:
    // Every ViewTest runs with no render driver, so setters only change the supervisor's fields
    // and even a directional light stays local; DriverViewTest and LightTest start with the
    // headless driver instead.
    void SetUp() override
    {
        SceneTest::SetUp();
        StartWithoutDriver();
    }
    // Eye, direction and up; near 1, far 100; the given tangent and aspect.
    void Look(GVector eye, GVector direction, GVector up, float tangent, float aspect)
    {
        // The aspect is written straight into the field before the setters run, so the frustum
        // they rebuild already uses it.
        sv->m_aspect = aspect;
        sv->SetNearClip(1);
        sv->SetFarClip(100);
        // The field of view is given in degrees as twice the arctangent of the tangent: tangent 1
        // gives 90 degrees and tangent 0.5 about 53.13 degrees; SetFieldOfView turns it back into
        // m_fovTangent.
        sv->SetFieldOfView(static_cast<float>(2.0 * std::atan(tangent) * 180.0 / M_PI));
        // All three vectors are passed for view 0, so both its position and its orientation are
        // replaced.
        sv->SetCamera(0, &eye, &direction, &up);
    }
};

// One sphere and whether it should survive culling.
struct CullCase {
    GVector centre;
    float radius;
    bool inside;
};

// Worked cases: (51, 0, 50) lies 1/sqrt 2, about 0.71, outside the plane x = z, so radius 0 is
// culled and radius 1 reaches in; (0, 0, 0.5) with radius 0.5 just touches the near plane z = 1
// and counts as inside; (60, 60, 50) is about 7.07 outside its side planes, more than its radius
// 5.
TEST_F(ViewTest, SpheresAreCulledByTheSidesNearAndFarOfTheView)
{
    // Tangent 1, aspect 1: the view is |x| <= z, |y| <= z, 1 <= z <= 100.
    Look({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1, 1);
    const CullCase cases[] = {
        {{0, 0, 50}, 0, true},     {{49, 0, 50}, 0, true},      {{51, 0, 50}, 0, false},
        {{51, 0, 50}, 1, true},    {{-51, 0, 50}, 0, false},    {{-49, 0, 50}, 0, true},
        {{0, 51, 50}, 0, false},   {{0, -51, 50}, 0, false},    {{0, -49, 50}, 0, true},
        {{0, 0, 0.5f}, 0, false},  {{0, 0, 0.5f}, 0.5f, true},  {{0, 0, 100.5f}, 0, false},
        {{0, 0, 100.5f}, 1, true}, {{0, 0, -10}, 5, false},     {{60, 60, 50}, 5, false},
    };
    for (const CullCase& c : cases) {
        // The free function, the object method and the distance helper must all agree on every
        // case.
        EXPECT_EQ(SphereInFrustum(sv->m_frustum, &c.centre, c.radius), c.inside)
            << c.centre.x << "," << c.centre.y << "," << c.centre.z << " r " << c.radius;
        // A plain object with only position and radius set, culled by its own method against the
        // same planes.
        NQ3DObject object;
        object.m_position = c.centre;
        object.m_radius = c.radius;
        EXPECT_EQ(object.IsInFrustum(sv->m_frustum), c.inside);
        // A positive distance marks a visible sphere; a culled one gives zero or less.
        float distance = SphereCameraDistance(&c.centre, c.radius);
        EXPECT_EQ(distance > 0, c.inside);
        if (c.inside) {
            // With the eye at the origin the distance is the length of the centre, floored at
            // 0.001.
            EXPECT_FLOAT_EQ(distance, std::max(0.001f, Length(c.centre)));
        }
    }
}

TEST_F(ViewTest, ANarrowerTallerViewCullsByItsOwnSlopes)
{
    // Tangent 0.5, aspect 0.5: half height 0.5 z, half width z.
    Look({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0.5f, 0.5f);
    // For (0, 26, 50) with radius 1 the side plane (0, -0.894, 0.447) gives 0.447 x 50 - 0.894 x
    // 26, about -0.89, which the radius covers, so the sphere is kept; with radius 0 it is culled.
    const CullCase cases[] = {
        {{40, 0, 50}, 0, true},  {{0, 24, 50}, 0, true},  {{0, 26, 50}, 0, false},
        {{0, -26, 50}, 0, false}, {{52, 0, 50}, 0, false}, {{0, 26, 50}, 1, true},
    };
    for (const CullCase& c : cases)
        EXPECT_EQ(SphereInFrustum(sv->m_frustum, &c.centre, c.radius), c.inside)
            << c.centre.x << "," << c.centre.y << " r " << c.radius;
}

// In the view's frame depth is x - 10 and sideways is -z: (60, 0, 60) sits 60 to the side at depth
// 50 and is culled, (5, 0, 0) lies 6 behind the near plane at depth 1, and (111, 0, 0) is 1 past
// the far plane, more than its radius 0.5.
TEST_F(ViewTest, ATurnedAndMovedViewCullsInItsOwnFrame)
{
    // From (10, 0, 0) along +x; right is up x direction = (0, 0, -1).
    Look({10, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 1);
    // right = up x direction = (0, 1, 0) x (1, 0, 0) = (0, 0, -1).
    EXPECT_FLOAT_EQ(sv->m_right[0].z, -1);
    const CullCase cases[] = {
        {{60, 0, 0}, 0, true},   {{60, 0, 60}, 0, false}, {{60, 0, -40}, 0, true},
        {{60, 45, 0}, 0, true},  {{5, 0, 0}, 2, false},   {{111, 0, 0}, 0.5f, false},
    };
    for (const CullCase& c : cases)
        EXPECT_EQ(SphereInFrustum(sv->m_frustum, &c.centre, c.radius), c.inside)
            << c.centre.x << "," << c.centre.y << "," << c.centre.z;
}

TEST_F(ViewTest, AnEyeAloneMovesTheFrustumAndKeepsTheOrientation)
{
    Look({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1, 1);
    const GVector eye = {0, 0, -10};
    // Null direction and up keep the orientation set by Look; only the eye moves.
    sv->SetCamera(0, &eye, nullptr, nullptr);
    EXPECT_FLOAT_EQ(sv->m_direction[0].z, 1);
    EXPECT_FLOAT_EQ(sv->m_up[0].y, 1);
    EXPECT_FLOAT_EQ(sv->m_right[0].x, 1);
    // Element 3 is the plane's offset: the near plane z - 1 >= 0 seen from z = -10 becomes z + 9
    // >= 0, and the far plane 100 - z >= 0 becomes 90 - z >= 0.
    EXPECT_FLOAT_EQ(sv->m_frustum[4][3], 9);    // near plane at z = -9
    EXPECT_FLOAT_EQ(sv->m_frustum[5][3], 90);   // far plane at z = 90
    const GVector centre = {0, 0, -5};
    // The point lies at depth 5 from the moved eye.
    EXPECT_TRUE(SphereInFrustum(sv->m_frustum, &centre, 0));
}

// Points land on the near plane one unit ahead of the eye, at z = 4; u runs from x = 0 to x = 2
// and v runs downwards from y = 3 to y = 1, one unit either side of the eye. For (0.25, 1): x = 1
// - 0.5 = 0.5 and y = 2 - 1 = 1.
TEST_F(ViewTest, ScreenPointsLieOnTheNearPlane)
{
    Look({1, 2, 3}, {0, 0, 1}, {0, 1, 0}, 1, 1);
    struct Case {
        float u, v;
        GVector point;
    } cases[] = {{0.5f, 0.5f, {1, 2, 4}}, {0, 0, {0, 3, 4}}, {1, 1, {2, 1, 4}}, {1, 0, {2, 3, 4}}, {0.25f, 1, {0.5f, 1, 4}}};
    for (const Case& c : cases) {
        GVector out;
        sv->UnprojectScreenPoint(&out, c.u, c.v);
        EXPECT_FLOAT_EQ(out.x, c.point.x) << c.u << "," << c.v;
        EXPECT_FLOAT_EQ(out.y, c.point.y) << c.u << "," << c.v;
        EXPECT_FLOAT_EQ(out.z, c.point.z) << c.u << "," << c.v;
    }
}

TEST_F(ViewTest, AQuarterTurnFieldOfViewHasTangentOne)
{
    // The tangent of half of 90 degrees is 1, while m_fov keeps the angle in degrees.
    sv->SetFieldOfView(90);
    EXPECT_NEAR(sv->m_fovTangent, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(sv->m_fov, 90);
}

// ---------------------------------------------------------------------------
// Setters and the render driver

class DriverViewTest : public SceneTest {
protected:
    // With the headless driver attached, setters are also forwarded and show up in its trace.
    void SetUp() override
    {
        SceneTest::SetUp();
        StartWithDriver();
    }
};

TEST_F(DriverViewTest, FogAndAmbientSettersStoreAndReachTheDriver)
{
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1};
    sv->EnableFog(1);
    sv->SetFogColor(colour);
    sv->SetFogMode(2);
    sv->SetFogStart(10);
    sv->SetFogEnd(20);
    sv->SetFogDensity(0.5f);
    sv->SetAmbientColor(0.1f, 0.2f, 0.4f);
    sv->SetBackgroundAmbient(0.5f, 0.6f, 0.7f);
    sv->Set3DViewport(0.1f, 0.2f, 0.5f, 0.6f);
    // SetViewport is in the filter yet absent from the expected trace, so Set3DViewport here only
    // stores its four values; SetBackgroundAmbient sends no second SetAmbient either.
    EXPECT_EQ(TraceOf({"SetFogEnable", "SetFogColour", "SetFogMode", "SetFogStart", "SetFogEnd", "SetFogDensity",
                       "SetAmbient", "SetViewport"}),
              (std::vector<std::string>{"SetFogEnable 1", "SetFogColour 0.25 0.5 0.75 1", "SetFogMode 2",
                                        "SetFogStart 10", "SetFogEnd 20", "SetFogDensity 0.5",
                                        "SetAmbient 0.1 0.2 0.4"}));
    EXPECT_EQ(sv->m_fogOn, 1);
    EXPECT_FLOAT_EQ(sv->m_fogColour[2], 0.75f);
    EXPECT_FLOAT_EQ(sv->m_backgroundAmbient[1], 0.6f);
    EXPECT_FLOAT_EQ(sv->m_viewport3D[3], 0.6f);
    // SetAmbientColor takes three components and fills the fourth with 1.
    EXPECT_FLOAT_EQ(sv->m_sceneAmbient[3], 1);
}

// ViewTest has no renderer: the values are stored with no driver to receive them.
TEST_F(ViewTest, FogSettersWithoutARendererOnlyStore)
{
    sv->SetFogStart(33);
    sv->SetFogDensity(0.25f);
    sv->EnableFog(1);
    EXPECT_FLOAT_EQ(sv->m_fogStart, 33);
    EXPECT_FLOAT_EQ(sv->m_fogDensity, 0.25f);
    EXPECT_EQ(sv->m_fogOn, 1);
}

// ---------------------------------------------------------------------------
// Lights

class LightTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        StartWithDriver();
    }
    // Clears the hooks because the shader-light test installs a hooks object that lives only on
    // its own stack.
    void TearDown() override { SetSupervisorHooks(nullptr); }

    // Owners take their mesh objects out of the lists before deleting them.
    // The stand-in mesh holds no reference to give back.
    struct Unpost {
        // An m_post of -1 means the object is already out of the list, as after the explicit
        // RemovePost(0) in the link test.
        void operator()(NQMeshObject* object) const
        {
            if (object->m_post != -1)
                object->RemovePost(object->m_post);
            object->m_levels.clear();
            delete object;
        }
    };
    using MeshPtr = std::unique_ptr<NQMeshObject, Unpost>;

    // A mesh object with a mesh, registered in the mesh-object list.
    MeshPtr MeshAt(GVector position, float radius)
    {
        MeshPtr object(new NQMeshObject);
        // One level holding a FakeMesh, which Unpost clears again before deleting.
        object->m_levels.push_back({FakeMesh(), 1.0f, 0, 0});
        object->m_position = position;
        object->m_radius = radius;
        // Posting to list 0 registers the object so link updates can file it and link it to
        // lights.
        object->AddPost(0);
        return object;
    }
    // With the default range 100 a driver-held directional light gets radius 100, a point light
    // 200 and a cone 300; the reach tests below use 2 x range for points and 3 x range for cones.
    std::unique_ptr<NQLight> LightAt(int kind, GVector position, float range = 100)
    {
        auto light = std::make_unique<NQLight>(kind);
        light->m_position = position;
        light->m_range = range;
        // Posting files the light: with a driver a directional light takes a driver slot, other
        // kinds join the local list and the light octree.
        light->AddPost(0);
        return light;
    }
    // Refreshes the local lights, then rebuilds the object-light links that GatherLights reads;
    // tests call it after adding or moving anything.
    void Frame()
    {
        sv->UpdateLocalLights();
        sv->UpdateLightLinks();
    }
};

TEST_F(LightTest, DirectionalLightsTakeDriverSlotsAndOthersTheOctree)
{
    auto sun = LightAt(NQLIGHT_DIRECTIONAL, {0, 0, 0});
    auto lamp = LightAt(NQLIGHT_POINT, {10, 0, 0});
    auto spot = LightAt(NQLIGHT_CONE, {20, 0, 0});
    // Only the directional light asks the driver for a slot, and the headless driver hands back 0.
    EXPECT_EQ(TraceOf({"AddLight"}), std::vector<std::string>{"AddLight -> 0"});
    ASSERT_EQ(sv->m_rendererLights.size(), 1u);
    EXPECT_EQ(sv->m_rendererLights[0].slot, 0);
    EXPECT_FLOAT_EQ(sun->m_radius, 100);
    EXPECT_EQ(sv->m_localLights.size(), 2u);
    EXPECT_FLOAT_EQ(lamp->m_radius, 200);
    // The octree entry's side is twice the radius: 400 for radius 200.
    EXPECT_FLOAT_EQ(lamp->m_octreeentry.side, 400);
    EXPECT_FLOAT_EQ(spot->m_radius, 300);
    EXPECT_TRUE(spot->m_octreeentry.IsFiled());

    EXPECT_EQ(sv->GetLight(0), sun.get());
    // GetLight indexes only the renderer lights, and index 1 is past the single entry.
    EXPECT_EQ(sv->GetLight(1), nullptr);
    // Removing the post unfiles the light from the octree and drops it from the local list.
    spot->RemovePost(0);
    EXPECT_FALSE(spot->m_octreeentry.IsFiled());
    EXPECT_EQ(sv->m_localLights.size(), 1u);
    sun.reset();  // leaves the driver's slot as it goes
    EXPECT_EQ(TraceOf({"RemoveLight"}), std::vector<std::string>{"RemoveLight 0"});
    EXPECT_TRUE(sv->m_rendererLights.empty());
    sv->RemoveLight(spot.get());  // in neither list: left alone
}

TEST_F(ViewTest, WithoutARendererEveryLightIsLocal)
{
    // Without a driver even a directional light is local, and it gets radius 200 rather than the
    // 100 it gets when the driver holds it.
    NQLight sun(NQLIGHT_DIRECTIONAL);
    sun.AddPost(0);
    EXPECT_TRUE(sv->m_rendererLights.empty());
    EXPECT_EQ(sv->m_localLights.size(), 1u);
    EXPECT_FLOAT_EQ(sun.m_radius, 200);
    EXPECT_TRUE(sun.m_octreeentry.IsFiled());
}

TEST_F(LightTest, RendererLightsAreReadAndReplacedByIndex)
{
    // On an empty list GetLight gives null.
    EXPECT_EQ(sv->GetLight(0), nullptr);
    auto a = LightAt(NQLIGHT_DIRECTIONAL, {0, 0, 0});
    auto b = LightAt(NQLIGHT_DIRECTIONAL, {0, 0, 0});
    NQLight other;
    // Index 5 is past the two entries, so nothing is replaced and the driver sees no update.
    sv->SetLight(5, &other);
    EXPECT_TRUE(TraceOf({"UpdateLight"}).empty());
    sv->SetLight(1, &other);
    // Replacing index 1 keeps its driver slot 1 and updates that slot in place.
    EXPECT_EQ(TraceOf({"UpdateLight"}), std::vector<std::string>{"UpdateLight 1"});
    EXPECT_EQ(sv->GetLight(1), &other);
    EXPECT_EQ(sv->m_rendererLights[1].slot, 1);
    // b goes back into index 1 before scope end: other, declared after a and b, is destroyed
    // first, so the list must stop naming it, and b then leaves its own slot when destroyed.
    sv->SetLight(1, b.get());
}

TEST_F(LightTest, ADriverSwitchGivesTheRendererLightsNewSlots)
{
    auto a = LightAt(NQLIGHT_DIRECTIONAL, {0, 0, 0});
    auto b = LightAt(NQLIGHT_DIRECTIONAL, {0, 0, 0});
    NQLight lamp(NQLIGHT_POINT);
    sv->SetLight(1, &lamp);
    // Clearing the trace leaves only the calls made by the restore.
    gl->hooks.ClearTrace();
    sv->RestoreDriverState();
    // The restore asks for a slot only for the directional entry, which gets the headless driver's
    // next number, 2; the point light at index 1 gets no slot and is marked -1.
    EXPECT_EQ(TraceOf({"AddLight"}), std::vector<std::string>{"AddLight -> 2"});
    EXPECT_EQ(sv->m_rendererLights[0].slot, 2);
    EXPECT_EQ(sv->m_rendererLights[1].slot, -1);
    sv->SetLight(1, b.get());
}

TEST_F(LightTest, GatheringPutsRendererLightsFirstThenLinkedLightsInReach)
{
    auto object = MeshAt({0, 0, 0}, 1);
    auto r0 = LightAt(NQLIGHT_DIRECTIONAL, {0, 0, 0});
    auto r1 = LightAt(NQLIGHT_DIRECTIONAL, {0, 0, 0});
    auto at5 = LightAt(NQLIGHT_POINT, {5, 0, 0});
    auto at3 = LightAt(NQLIGHT_CONE, {0, 3, 0});
    // Renderer lights come first keyed -100 and -99, one apart in their order; linked lights
    // follow keyed by squared distance, 25 for the lamp at x = 5 and 9 for the spot at y = 3.
    Frame();

    NQLightList out;
    GVector position = {0, 0, 0};
    // The count covers both kinds: two renderer lights and two linked lights.
    EXPECT_EQ(sv->GatherLights(&position, &out, object.get(), 1), 4);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], std::make_pair(r0.get(), -100.0f));
    EXPECT_EQ(out[1], std::make_pair(r1.get(), -99.0f));
    // Fewer than 11: the engine lights stay in the order of the link set,
    // which is the order of their entries' addresses.
    std::vector<std::pair<NQLight*, float>> engine = {{at5.get(), 25.0f}, {at3.get(), 9.0f}};
    // Sorting by entry address reproduces the link set's order.
    std::sort(engine.begin(), engine.end(),
              [](const auto& a, const auto& b) { return &a.first->m_octreeentry < &b.first->m_octreeentry; });
    EXPECT_EQ(out[2], engine[0]);
    EXPECT_EQ(out[3], engine[1]);

    // An attached object gets only the renderer lights.
    NQ3DObject parent;
    // Attached as a child, the object loses its linked lights and keeps only the two renderer
    // lights.
    parent.AddChild(object.get());
    EXPECT_EQ(sv->GatherLights(&position, &out, object.get(), 1), 2);
    parent.RemoveChild(object.get());  // leaves the list as well
    // With no object there are no links to read, so only renderer lights come back.
    EXPECT_EQ(sv->GatherLights(&position, &out, nullptr, 1), 2);
}

TEST_F(LightTest, DimOrDistantLightsAreNotGathered)
{
    auto object = MeshAt({0, 0, 0}, 1);
    auto dim = LightAt(NQLIGHT_POINT, {1, 0, 0});
    // A colour of 0.05 on each channel keeps this light out even at distance 1.
    dim->m_colour[0] = dim->m_colour[1] = dim->m_colour[2] = 0.05f;
    auto lamp = LightAt(NQLIGHT_POINT, {25, 0, 0}, 10);  // reach 2 x 10 + radius
    auto spot = LightAt(NQLIGHT_CONE, {0, 0, 36}, 10);   // reach 3 x 10 + radius
    Frame();
    struct Case {
        float radius;
        std::vector<NQLight*> lights;
    } cases[] = {{2, {}}, {4.9f, {}}, {5, {lamp.get()}}, {5.9f, {lamp.get()}}, {6, {lamp.get(), spot.get()}}};
    for (const Case& c : cases) {
        NQLightList out;
        GVector position = {0, 0, 0};
        sv->GatherLights(&position, &out, object.get(), c.radius);
        std::vector<NQLight*> got;
        for (auto& entry : out)
            got.push_back(entry.first);
        std::vector<NQLight*> want = c.lights;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << "radius " << c.radius;
    }
}

TEST_F(LightTest, ElevenLightsOrMoreAreSortedNearestFirst)
{
    auto object = MeshAt({0, 0, 0}, 1);
    auto r0 = LightAt(NQLIGHT_DIRECTIONAL, {0, 0, 0});
    auto r1 = LightAt(NQLIGHT_DIRECTIONAL, {0, 0, 0});
    std::vector<std::unique_ptr<NQLight>> lamps;
    // Nine point lights from x = 9 down to 1, added farthest first, so any nearest-first order in
    // the output comes from sorting.
    for (int i = 9; i >= 1; --i)
        lamps.push_back(LightAt(NQLIGHT_POINT, {static_cast<float>(i), 0, 0}));
    Frame();
    NQLightList out;
    GVector position = {0, 0, 0};
    // Two renderer lights plus nine linked lights make eleven, enough for the nearest-first sort.
    ASSERT_EQ(sv->GatherLights(&position, &out, object.get(), 1), 11);
    EXPECT_EQ(out[0].first, r0.get());
    EXPECT_EQ(out[1].first, r1.get());
    for (size_t i = 2; i < out.size(); ++i)
        EXPECT_FLOAT_EQ(out[i].second, static_cast<float>((i - 1) * (i - 1)));
}

TEST_F(LightTest, NearestLightLimitKeepsTheNearestLinkedLights)
{
    auto object = MeshAt({0, 0, 0}, 1);
    auto sun = LightAt(NQLIGHT_DIRECTIONAL, {0, 0, 0});
    std::vector<std::unique_ptr<NQLight>> lamps;
    for (float x : {4.0f, 1.0f, 3.0f, 2.0f})
        lamps.push_back(LightAt(NQLIGHT_POINT, {x, 0, 0}));
    Frame();
    NQLightList out;
    GVector position = {0, 0, 0};
    // With a limit of 2 only the lamps at x = 1 and x = 2 stay, keyed 1 and 4, nearest first after
    // the sun.
    NQSupervisor::SetNearestLightLimit(2);
    EXPECT_EQ(sv->GatherLights(&position, &out, object.get(), 1), 3);
    EXPECT_EQ(out, (NQLightList{{sun.get(), -100.0f}, {lamps[1].get(), 1.0f}, {lamps[3].get(), 4.0f}}));
    NQSupervisor::SetNearestLightLimit(4);  // nothing to drop: the list order stays
    EXPECT_EQ(sv->GatherLights(&position, &out, object.get(), 1), 5);
    // A limit of 0 applies no limit, so all four lamps come back.
    NQSupervisor::SetNearestLightLimit(0);
    EXPECT_EQ(sv->GatherLights(&position, &out, object.get(), 1), 5);
}

TEST_F(LightTest, TheBackgroundPassTakesOnlyTheLightOfDriverSlotZero)
{
    sv->m_backgroundPassLights = 1;
    NQLightList out;
    GVector position = {0, 0, 0};
    // With no lights the returned count is still 1 while the list stays empty.
    EXPECT_EQ(sv->GatherLights(&position, &out, nullptr, 1), 1);
    EXPECT_TRUE(out.empty());
    auto sun = LightAt(NQLIGHT_DIRECTIONAL, {0, 0, 0});
    auto other = LightAt(NQLIGHT_DIRECTIONAL, {0, 0, 0});
    EXPECT_EQ(sv->GatherLights(&position, &out, nullptr, 1), 1);
    // Only the light in driver slot 0 is taken; the second directional light is left out.
    EXPECT_EQ(out, (NQLightList{{sun.get(), -100.0f}}));
}

TEST_F(LightTest, FewShaderLightsMeanOnlyTheRendererLights)
{
    struct TwoLights : NQSupervisorHooks {
        // Caps the shader lights at 2.
        int MaxShaderLights() override { return 2; }
    } hooks;
    SetSupervisorHooks(&hooks);
    auto object = MeshAt({0, 0, 0}, 1);
    auto sun = LightAt(NQLIGHT_DIRECTIONAL, {0, 0, 0});
    auto lamp = LightAt(NQLIGHT_POINT, {1, 0, 0});
    Frame();
    NQLightList out;
    GVector position = {0, 0, 0};
    // Under that cap no linked light is gathered, so only the sun comes back although the lamp is
    // 1 away.
    EXPECT_EQ(sv->GatherLights(&position, &out, object.get(), 1), 1);
    EXPECT_EQ(out[0].first, sun.get());
}

TEST_F(LightTest, LinksFollowMovingObjectsAndLights)
{
    auto object = MeshAt({0, 0, 0}, 1);
    auto lamp = LightAt(NQLIGHT_POINT, {5, 0, 0});  // octree radius 200
    Frame();
    NQLightList out;
    GVector origin = {0, 0, 0};
    // The object-to-light set is keyed by the pair of octree entries; m_lightObjectLinks holds the
    // same links seen from the light's side.
    auto linked = [&] { return sv->m_objectLightLinks.count({&object->m_octreeentry, &lamp->m_octreeentry}) == 1; };
    EXPECT_TRUE(linked());
    EXPECT_EQ(sv->m_lightObjectLinks.size(), 1u);

    // 1000 away is far beyond the lamp's radius 200, so the next frame empties both link sets.
    object->m_position = {1000, 0, 0};
    Frame();
    EXPECT_FALSE(linked());
    EXPECT_TRUE(sv->m_lightObjectLinks.empty());

    // The lamp follows to 5 from the object, so the link returns on the next frame.
    lamp->m_position = {1005, 0, 0};
    Frame();
    EXPECT_TRUE(linked());
    GVector at = object->m_position;
    EXPECT_EQ(sv->GatherLights(&at, &out, object.get(), 1), 1);

    // Unposting the object removes its links from both sets, and gathering for it then finds
    // nothing.
    object->RemovePost(0);
    EXPECT_TRUE(sv->m_objectLightLinks.empty());
    EXPECT_TRUE(sv->m_lightObjectLinks.empty());
    EXPECT_EQ(sv->GatherLights(&origin, &out, object.get(), 1), 0);
}

TEST_F(LightTest, CurrentLightsAreCopiedUpToTheMaximum)
{
    NQLight a, b, c;
    NQLightList list = {{&a, 1}, {&b, 2}, {&c, 3}};
    NQLight* out[4] = {};
    // Returns 0 while there is no current list.
    EXPECT_EQ(sv->GetCurrentLights(out, 2), 0);  // no current list
    sv->m_currentLights = &list;
    // A maximum of 0 copies nothing.
    EXPECT_EQ(sv->GetCurrentLights(out, 0), 0);
    EXPECT_EQ(sv->GetCurrentLights(out, 2), 2);
    EXPECT_EQ(out[1], &b);
    // A maximum above the list size copies all three and returns 3.
    EXPECT_EQ(sv->GetCurrentLights(out, 4), 3);
    EXPECT_EQ(out[2], &c);
    // Cleared because list is a local that dies at the end of the test.
    sv->m_currentLights = nullptr;
}

// Resetting drops every light and link; registered mesh objects are filed
// again by the next link update and light up as before.
TEST_F(LightTest, ResetLightingStartsTheLightingOver)
{
    auto object = MeshAt({0, 0, 0}, 1);
    auto sun = LightAt(NQLIGHT_DIRECTIONAL, {0, 0, 0});
    auto lamp = LightAt(NQLIGHT_POINT, {5, 0, 0});
    Frame();
    sv->ResetLighting();
    EXPECT_TRUE(sv->m_rendererLights.empty());
    EXPECT_TRUE(sv->m_localLights.empty());
    EXPECT_TRUE(sv->m_objectLightLinks.empty());
    // Each octree is back to a single cell.
    EXPECT_EQ(sv->m_lightOctree.cellCount, 1);
    EXPECT_EQ(sv->m_meshOctree.cellCount, 1);
    EXPECT_EQ(sv->GetLight(0), nullptr);

    // The next frame files the still-posted mesh object again.
    Frame();
    EXPECT_TRUE(object->m_octreeentry.IsFiled());
    auto again = LightAt(NQLIGHT_POINT, {3, 0, 0});
    Frame();
    NQLightList out;
    GVector origin = {0, 0, 0};
    // Only the new light is gathered: the reset dropped the sun and the lamp from every list.
    EXPECT_EQ(sv->GatherLights(&origin, &out, object.get(), 1), 1);
    EXPECT_EQ(out[0].first, again.get());
    // The dropped lights can leave and be destroyed safely.
    lamp->RemovePost(0);
    sun.reset();
}

} // namespace
