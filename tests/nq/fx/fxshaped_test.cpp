// Shaped particle groups on the headless render driver: the shared meshes,
// the level of detail, one transform and one draw per particle, the shape of
// cylinders, the shared tubes reshaped in place, orientation and spin of new
// particles, and the cylinder lights.
#include <cmath>
#include <string>

#include "fxparticletest.h"
#include "nq/fx/fxmaterial.h"
#include "nq/fx/fxshaped.h"
#include "nq/supervisor/effecttest.h"

namespace {

using effecttest::Trace;
using effecttest::TraceStarting;

// Vertex counts of the shared meshes, level 0 to 3.
constexpr int kSphereVertices[4] = {15 * 19, 11 * 15, 9 * 11, 7 * 9};
// Each level of tube and band has 4 × n vertices; n shrinks from level 0, the finest, to level 3.
constexpr int kTubeVertices[4] = {4 * 25, 4 * 19, 4 * 13, 4 * 9};
constexpr int kBandVertices[4] = {4 * 33, 4 * 25, 4 * 17, 4 * 11};

// SetUp builds the shared meshes, defines a white "solid" material, and puts the camera at the
// origin looking down -z, so a particle at z = -d is d away. TearDown drops the groups before
// freeing the meshes they draw with.
class ShapedTest : public fxtest::FXFixture {
protected:
    void SetUp() override
    {
        FXInitSharedMeshes();
        Object(FXMat, "solid", {{"RGBInitial", "1 1 1"}});
        GVector eye{0, 0, 0}, dir{0, 0, -1}, up{0, 1, 0};
        sv.gl->SetCamera(2, &eye, &dir, &up);
    }
    void TearDown() override
    {
        manager.reset();
        SetFXManager(nullptr);
        FXFreeSharedMeshes();
    }
    // This creates an info object of the given kind, points it at "solid" and asks the manager for
    // its group. The cast is unchecked, so kind must match Group.
    template <class Group>
    Group* Make(int kind, const char* name, fxtest::Params params)
    {
        FXInfoObject* obj = Object(kind, name, params);
        obj->SetParam("Material", "solid");
        return static_cast<Group*>(manager->GetParticleGroup(obj));
    }
    // Adds one particle at p with velocity v, a zero third vector, the given scale and 0 as the
    // last argument.
    void Add(FXParticleGroup* g, GVector p, GVector v = {0, 0, 0}, float scale = 1)
    {
        GVector none{0, 0, 0};
        g->AddParticle(&p, &v, &none, scale, 0.0f);
    }
    // The draws of one blended pass of g, as "DrawPrimitive" lines.
    std::vector<std::string> Draws(FXParticleGroup* g)
    {
        NQGLHeadless_ClearTrace();
        g->Render(sv.gl, 1);
        return TraceStarting("DrawPrimitive");
    }
    // Reads the hex primitive kind and then the decimal vertex count. For example, "DrawPrimitive
    // 0x4 285 …" gives 285; %x accepts the 0x prefix.
    static int Vertices(const std::string& drawLine)
    {
        unsigned kind = 0, count = 0;
        sscanf(drawLine.c_str(), "DrawPrimitive %x %u", &kind, &count);
        return int(count);
    }

    effecttest::HeadlessSupervisor sv;
};

// This test has no fixture, so it builds and frees the meshes itself. m is a reference, so it sees
// the pointers go null after the free.
TEST(SharedParticleMeshes, BuildFourLevelsAndFreeToNull)
{
    FXInitSharedMeshes();
    const SharedParticleMeshes& m = gSharedParticleMeshes;
    ASSERT_NE(m.spheres, nullptr);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m.spheres[i].count, kSphereVertices[i]) << i;
        EXPECT_EQ(m.tubes[i].count, kTubeVertices[i]) << i;
        EXPECT_EQ(m.bands[i].count, kBandVertices[i]) << i;
        // Each tube level has a pair of radii, and both start at 1.
        EXPECT_EQ(m.tubeRadii[2 * i], 1.0f);
        EXPECT_EQ(m.tubeRadii[2 * i + 1], 1.0f);
        EXPECT_EQ(m.spheres[i].data.trianglearray.normal, nullptr);
        EXPECT_NE(m.spheres[i].data.trianglearray.texcoord, nullptr);
    }
    EXPECT_EQ(m.plane->count, 8);  // two-sided square
    FXFreeSharedMeshes();
    EXPECT_EQ(m.spheres, nullptr);
    EXPECT_EQ(m.tubes, nullptr);
    EXPECT_EQ(m.bands, nullptr);
    EXPECT_EQ(m.plane, nullptr);
}

// With quality 16, 60 × 1 / (2 × 16) = 1.875, which truncates to level 1, and a detail factor of
// 0.5 gives 0.9375, level 0. A ratio above 3 clamps to 3. A size of 0 is coarsest, while a
// negative size, NaN, and infinity over infinity all give 0.
TEST(ShapedDetailLevel, ScalesDistanceByDetailSizeAndQuality)
{
    struct Case {
        float distance, detailFactor, size, quality;
        int level;
    };
    const Case cases[] = {
        {60, 1, 2, 16, 1},      // 1.875 truncated
        {60, 1, 2, 1, 3},       // quality 0: 30, clamped
        {60, 0.5f, 2, 16, 0},   // Detail 2 halves the distance
        {60, 1, 0, 16, 3},      // no size: coarsest
        {60, 1, -2, 16, 0},     // negative gives 0
        {1e30f, 1, 1e-30f, 16, 3},
        {NAN, 1, 1, 16, 0},
        {INFINITY, 1, INFINITY, 16, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FXShapedDetailLevel(c.distance, c.detailFactor, c.size, c.quality), c.level)
            << c.distance << " " << c.size;
}

// Spheres at distances 60, 5 and 5000 with size 2 draw in the order added, at levels 1, 0 and 3.
// Each costs one push, one Scale 2 2 2 and one pop, and no rotation.
TEST_F(ShapedTest, ASphereCostsOneTransformAndDrawsWithItsLevelOfDetail)
{
    auto* g = Make<FXSphereParticles>(FXPGroupSphere, "balls", {{"SizeInitial", "2"}, {"FinalTime", "5"}});
    ASSERT_NE(g, nullptr);
    Add(g, {0, 0, -60});
    Add(g, {0, 0, -5});
    Add(g, {0, 0, -5000});
    NQGLHeadless_ClearTrace();
    g->Render(sv.gl, 1);
    std::vector<std::string> draws = TraceStarting("DrawPrimitive");
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(Vertices(draws[0]), kSphereVertices[1]);
    EXPECT_EQ(Vertices(draws[1]), kSphereVertices[0]);
    EXPECT_EQ(Vertices(draws[2]), kSphereVertices[3]);
    EXPECT_EQ(TraceStarting("PushMatrix").size(), 3u);
    EXPECT_EQ(TraceStarting("PopMatrix").size(), 3u);
    EXPECT_EQ(TraceStarting("Scale 2 2 2").size(), 3u);
    EXPECT_TRUE(TraceStarting("RotateQuaternion").empty());  // spheres are not turned
    // Quality 0 draws nothing; pass 0 neither.
    EXPECT_TRUE(Draws(g).size() == 3u);
    NQGLHeadless_ClearTrace();
    g->Render(sv.gl, 0);
    EXPECT_TRUE(TraceStarting("DrawPrimitive").empty());
    // rDoEffects is the global quality: 0 draws nothing, and 1 makes the levels coarser before it
    // is set back.
    rDoEffects = 0;
    EXPECT_TRUE(Draws(g).empty());
    // At quality 1 the near sphere (5 / (2 x 6)) stays fine, the middle one
    // (60 / 12 = 5) goes coarsest.
    rDoEffects = 1;
    draws = Draws(g);
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(Vertices(draws[0]), kSphereVertices[3]);
    EXPECT_EQ(Vertices(draws[1]), kSphereVertices[0]);
}

// Groups made while the meshes exist must draw nothing once the meshes are freed. TearDown frees
// again, so a second free has to be harmless.
TEST_F(ShapedTest, NothingIsDrawnWithoutTheSharedMeshes)
{
    auto* g = Make<FXSphereParticles>(FXPGroupSphere, "balls", {});
    auto* c = Make<FXCylinderParticles>(FXPGroupCylinder, "rods", {});
    auto* p = Make<FXPlaneParticles>(FXPGroupPlane, "tiles", {});
    for (FXParticleGroup* group : {static_cast<FXParticleGroup*>(g), static_cast<FXParticleGroup*>(c),
                                   static_cast<FXParticleGroup*>(p)})
        Add(group, {0, 0, -10}, {0, 0, -1});
    FXFreeSharedMeshes();
    EXPECT_TRUE(Draws(g).empty());
    EXPECT_TRUE(Draws(c).empty());
    EXPECT_TRUE(Draws(p).empty());
}

// A plane particle is turned by its orientation, scaled by its size (3), moved to its position,
// and drawn with the 8-vertex shared square.
TEST_F(ShapedTest, APlaneIsTurnedAndScaledAndDrawnWithTheSharedSquare)
{
    auto* g = Make<FXPlaneParticles>(FXPGroupPlane, "tiles", {{"SizeInitial", "3"}});
    ASSERT_NE(g, nullptr);
    Add(g, {1, 2, -10}, {1, 0, 0});
    std::vector<std::string> draws = Draws(g);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(Vertices(draws[0]), 8);
    EXPECT_EQ(TraceStarting("RotateQuaternion").size(), 1u);
    EXPECT_EQ(TraceStarting("Scale 3 3 3").size(), 1u);
    EXPECT_EQ(TraceStarting("Translate 1 2 -10").size(), 1u);
}

// A cylinder is tapered only when some Radius2 key is given. Missing second-radius values follow
// the size curve, and a given Radius2Peak carries on to the final value: for example 1, 4, 4. Each
// case gets its own name so the info objects stay apart.
TEST_F(ShapedTest, CylinderSecondRadiusDefaultsDecideTapering)
{
    struct Case {
        fxtest::Params params;
        bool tapered;
        float r2[3];
    };
    const Case cases[] = {
        {{{"SizeInitial", "1"}, {"LengthInitial", "5"}}, false, {1, 1, 1}},
        {{{"SizeInitial", "1"}, {"Radius2Initial", "0.5"}}, true, {0.5f, 0.5f, 0.5f}},
        {{{"SizeInitial", "1"}, {"SizePeak", "2"}, {"SizeFinal", "3"}}, false, {1, 2, 3}},
        {{{"SizeInitial", "1"}, {"SizePeak", "2"}, {"Radius2Peak", "4"}}, true, {1, 4, 4}},
        {{{"SizeInitial", "1"}, {"Radius2Final", "0"}}, true, {1, 1, 0}},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string name = "rod" + std::to_string(n++);
        auto* g = static_cast<FXCylinderParticles*>(
            manager->GetParticleGroup(Object(FXPGroupCylinder, name.c_str(), c.params)));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->m_tapered, c.tapered) << name;
        EXPECT_FLOAT_EQ(g->m_radius2Initial, c.r2[0]) << name;
        EXPECT_FLOAT_EQ(g->m_radius2Peak, c.r2[1]) << name;
        EXPECT_FLOAT_EQ(g->m_radius2Final, c.r2[2]) << name;
    }
}

// An untapered cylinder uses the band mesh, scaled by size across and by length along z (1 1 5).
// The third row of its orientation matrix is the normalised velocity, so (3, 0, 0) becomes (1, 0,
// 0).
TEST_F(ShapedTest, APlainCylinderIsTheBandScaledAlongItsMotion)
{
    auto* g = Make<FXCylinderParticles>(FXPGroupCylinder, "rods", {{"SizeInitial", "1"}, {"LengthInitial", "5"}});
    ASSERT_NE(g, nullptr);
    Add(g, {0, 0, -20}, {3, 0, 0});
    std::vector<std::string> draws = Draws(g);
    ASSERT_EQ(draws.size(), 1u);
    // 20 / (1 x 11): level 1 at full quality.
    EXPECT_EQ(Vertices(draws[0]), kBandVertices[1]);
    EXPECT_EQ(TraceStarting("Scale 1 1 5").size(), 1u);
    // Its local +z axis is the direction of motion.
    Matrix3 m;
    QuatToMatrix3(&m, g->m_records[0].orientation);
    fxtest::ExpectNear({m.m[6], m.m[7], m.m[8]}, {1, 0, 0}, 1e-5f, "row 2");
}

// Tapered groups share one tube per level, whose vertices are rewritten to the radii of whichever
// group drew last. The pointer taken before drawing stays valid, which shows the rewrite happens
// in place. A radius of 0 is drawn as 0.01. Because the radii are baked into the vertices, the
// Scale becomes 1 1 1.
TEST_F(ShapedTest, TaperedCylindersReshapeTheSharedTubeInPlace)
{
    auto* thin = Make<FXCylinderParticles>(FXPGroupCylinder, "thin", {{"SizeInitial", "2"}, {"Radius2Initial", "0"}});
    auto* fat = Make<FXCylinderParticles>(FXPGroupCylinder, "fat", {{"SizeInitial", "3"}, {"Radius2Initial", "1.5"}});
    ASSERT_TRUE(thin && fat);
    ASSERT_TRUE(thin->m_tapered && fat->m_tapered);
    Add(thin, {0, 0, -40});
    Add(fat, {0, 0, -60});
    SharedParticleMeshes& m = gSharedParticleMeshes;
    // 40 / (2 x 11) and 60 / (3 x 11): both level 1.
    const int level = 1;
    const float* tube = m.tubes[level].data.trianglearray.vertex;
    std::vector<std::string> first = Draws(thin);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(Vertices(first[0]), kTubeVertices[level]);
    // The near end of radius 0 is drawn at 0.01.
    EXPECT_FLOAT_EQ(m.tubeRadii[2 * level], 2.0f);
    EXPECT_FLOAT_EQ(m.tubeRadii[2 * level + 1], 0.01f);
    // tube[0] is x of the first vertex of the ring at z = 1, and tube[3] is x of the first vertex
    // of the ring at z = 0.
    EXPECT_NEAR(tube[0], 2.0f, 1e-5f);   // ring at z = 1, angle 0
    EXPECT_NEAR(tube[3], 0.01f, 1e-6f);  // ring at z = 0
    std::vector<std::string> second = Draws(fat);
    ASSERT_EQ(second.size(), 1u);
    // The draw lines carry a checksum of the vertex data, so reshaping the tube changes the line.
    EXPECT_NE(first[0], second[0]);  // other positions, other checksum
    EXPECT_FLOAT_EQ(m.tubeRadii[2 * level], 3.0f);
    EXPECT_FLOAT_EQ(m.tubeRadii[2 * level + 1], 1.5f);
    EXPECT_NEAR(tube[0], 3.0f, 1e-4f);
    EXPECT_NEAR(tube[3], 1.5f, 1e-4f);
    EXPECT_EQ(TraceStarting("Scale 1 1 1").size(), 1u);  // tapered: scaled along z only
    // Other levels are untouched.
    EXPECT_FLOAT_EQ(m.tubeRadii[0], 1.0f);
    EXPECT_NEAR(m.tubes[0].data.trianglearray.vertex[0], 1.0f, 1e-6f);
}

// Spin is drawn per particle between MinAngularVelocity and MaxAngularVelocity, about the
// particle's own z axis. A still particle keeps the identity orientation, so its spin stays on
// world z. A particle moving along +y gets its spin turned onto y.
TEST_F(ShapedTest, NewParticlesFaceTheirMotionAndSpinWithinTheirRange)
{
    auto* g = Make<FXSphereParticles>(FXPGroupSphere, "spinners",
                                      {{"MinAngularVelocity", "0 0 1"}, {"MaxAngularVelocity", "0 0 3"},
                                       {"FinalTime", "10"}});
    ASSERT_NE(g, nullptr);
    Add(g, {0, 0, 0});
    Add(g, {0, 0, 0}, {0, 5, 0});
    const FXSphereParticles::Record& still = g->m_records[0];
    EXPECT_FLOAT_EQ(still.orientation.w, 1.0f);
    EXPECT_FLOAT_EQ(still.angularVelocity.x, 0.0f);
    EXPECT_GE(still.angularVelocity.z, 1.0f);
    EXPECT_LE(still.angularVelocity.z, 3.0f);
    // The spin about the particle's own z axis is turned into the world:
    // along the direction of motion.
    const FXSphereParticles::Record& moving = g->m_records[1];
    EXPECT_NEAR(moving.angularVelocity.x, 0.0f, 1e-5f);
    EXPECT_GE(moving.angularVelocity.y, 1.0f - 1e-5f);
    EXPECT_LE(moving.angularVelocity.y, 3.0f + 1e-5f);
    EXPECT_NEAR(moving.angularVelocity.z, 0.0f, 1e-5f);
    // A step turns the particle by its spin.
    Quaternion before = still.orientation;
    // After a step, the still particle's orientation has turned by its z spin, which the changed z
    // component shows.
    Tick(0.1f);
    g->Animate(0.1f);
    EXPECT_NE(g->m_records[0].orientation.z, before.z);
}

TEST_F(ShapedTest, RotationTurnsANewParticleOnce)
{
    // Rotation is applied to a new particle once, as an angular step from the identity when the
    // velocity is zero. The fabs check proves that it actually turned.
    auto* g = Make<FXCylinderParticles>(FXPGroupCylinder, "turned", {{"Rotation", "1.5707963 0 0"}});
    ASSERT_NE(g, nullptr);
    Add(g, {0, 0, 0});
    Matrix3 m;
    QuatToMatrix3(&m, g->m_records[0].orientation);
    // Zero velocity: identity, then the angular step of Rotation.
    Quaternion expected = QuatIdentity();
    QuatAddAngularVelocity(&expected, GVector{1.5707963f, 0, 0});
    EXPECT_FLOAT_EQ(g->m_records[0].orientation.x, expected.x);
    EXPECT_FLOAT_EQ(g->m_records[0].orientation.w, expected.w);
    EXPECT_GT(std::fabs(g->m_records[0].orientation.x), 0.1f);
}

// With LightScale 1, each cylinder gets four lights in the supervisor's local light list, so two
// particles give 8. After 0.5 s at velocity (0, 0, 1), the near end is at z -9.5 and the lights
// sit at the radius 2 on the local axes, with range 12 and falloff[1] = 2/12. Dying at FinalTime,
// or ClearParticles, removes a particle's lights from the list.
TEST_F(ShapedTest, CylinderLightsFollowTheirSlotsInAndOutOfTheLightList)
{
    auto* g = Make<FXCylinderParticles>(FXPGroupCylinder, "lit",
                                        {{"SizeInitial", "2"}, {"LightScale", "1"}, {"FinalTime", "1"}});
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->m_lightScale, 1.0f);
    Add(g, {0, 0, -10}, {0, 0, 1});
    Add(g, {5, 0, -10}, {0, 0, 1});
    ASSERT_NE(g->m_lights, nullptr);
    EXPECT_EQ(sv->m_localLights.size(), 8u);
    Tick(0.5f);
    g->Animate(0.5f);
    // Around the near end on the local x and y axes, at the radius.
    EXPECT_NEAR(std::fabs(g->m_lights[0]->m_position.x), 2.0f, 1e-4f);
    EXPECT_NEAR(g->m_lights[0]->m_position.z, -9.5f, 1e-4f);
    EXPECT_FLOAT_EQ(g->m_lights[0]->m_range, 12.0f);
    EXPECT_FLOAT_EQ(g->m_lights[0]->m_falloff[1], 2.0f / 12.0f);
    // Both die at their final time: all eight lights leave the list.
    Tick(0.6f);
    g->Animate(0.6f);
    EXPECT_EQ(g->ParticleCount(), 0);
    EXPECT_TRUE(sv->m_localLights.empty());
    Add(g, {0, 0, -10});
    EXPECT_EQ(sv->m_localLights.size(), 4u);
    g->ClearParticles();
    EXPECT_TRUE(sv->m_localLights.empty());
}

} // namespace
