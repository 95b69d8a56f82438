// Mesh objects: the level-of-detail table, registration of the chosen
// level's bindings as the object appears, changes level, hides and leaves,
// direct drawing of unregistered objects, cloning and the meshes' counts.
#include <cmath>

#include "meshtest.h"
#include "nqobjecttest.h"

namespace {

using meshtest::MeshOf;
using meshtest::PairHooks;
using scenetest::SceneTest;

// Each test starts with a level-of-detail bias of zero, because SetLODBias is called on the class
// rather than on an object, and LevelOfDetailTable leaves it at 1.
class MeshObjectTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        NQMeshObject::SetLODBias(0);
    }
    void TearDown() override { ClearMeshes(); }
    // Camera at the origin looking along +z, 60 degrees, 768 pixels high.
    void Start(bool withDriver = false)
    {
        if (withDriver)
            StartWithDriver();
        else
            StartWithoutDriver();
        // The pixel height feeds the half-pixel cull. At distance 10000 the size factor is about
        // 1/(10000 · 0.577) ≈ 0.00017, and across 768 pixels that is well under half a pixel.
        sv->m_videomode.height = 768;
    }
    // The distance at which a sphere of radius r gets the size factor f.
    float DistanceFor(float r, float f) const { return r / (f * sv->m_fovTangent); }

    // hooks.added counts the bindings the mesh objects register, and hooks.live holds the ones
    // still registered.
    PairHooks hooks;
};

TEST_F(MeshObjectTest, LevelOfDetailTable)
{
    Start();
    NQMesh* mesh = MeshOf(sv.get(), {"m"}, 1);
    NQMesh* low1 = MeshOf(sv.get(), {"l1"}, 1);
    NQMesh* low2 = MeshOf(sv.get(), {"l2"}, 1);
    NQMeshObject obj(mesh, low1, low2);
    ASSERT_EQ(obj.m_levels.size(), 3u);
    // A threshold of -1 keeps the second level out of play: every case below goes from mesh
    // straight to low2.
    EXPECT_EQ(obj.m_levels[1].threshold, -1.0f);
    // The radius comes from the meshes, which are all made with 1 as MeshOf's last argument.
    EXPECT_EQ(obj.m_radius, 1.0f);

    struct Case {
        const char* name;
        GVector position;
        NQMesh* expected;
        bool onScreen;
    };
    // The switch to low2 lies between size factors of 0.021 and 0.019. An on-screen object gets
    // its centre's distance written to d. A culled object gets 0 written to d, and the full mesh
    // is still returned.
    const Case cases[] = {
        {"near", {0, 0, 50}, mesh, true},
        {"f 0.021", {0, 0, DistanceFor(1, 0.021f)}, mesh, true},
        {"f 0.019", {0, 0, DistanceFor(1, 0.019f)}, low2, true},
        {"under half a pixel", {0, 0, 10000}, mesh, false},
        {"behind the camera", {0, 0, -50}, mesh, false},
    };
    for (const Case& c : cases) {
        obj.m_position = c.position;
        // Starting at -1 shows that ComputeLOD overwrote d, even where the expected value is 0.
        float d = -1;
        EXPECT_EQ(NQMeshObject::ComputeLOD(&obj, &d), c.expected) << c.name;
        if (c.onScreen)
            EXPECT_FLOAT_EQ(d, c.position.z) << c.name;
        else
            EXPECT_EQ(d, 0) << c.name;
    }
    // f of exactly 0.02 (radius 1 at distance 50 with a view tangent of 1)
    // still chooses low2.
    float tangent = sv->m_fovTangent;
    // With a tangent of 1, the size factor is 1 / (50 · 1) = 0.02 exactly, so the boundary value
    // itself falls to the lower level.
    sv->m_fovTangent = 1.0f;
    obj.m_position = {0, 0, 50};
    float exact = -1;
    EXPECT_EQ(NQMeshObject::ComputeLOD(&obj, &exact), low2);
    EXPECT_EQ(exact, 50.0f);
    // The fixture's tangent is restored so that DistanceFor in the bias step uses the real view.
    sv->m_fovTangent = tangent;

    // A bias makes objects look smaller.
    obj.m_position = {0, 0, DistanceFor(1, 0.03f)};
    float d;
    // Without the bias, a factor of 0.03 is above the 0.021 case and would choose mesh.
    NQMeshObject::SetLODBias(1);
    EXPECT_EQ(NQMeshObject::ComputeLOD(&obj, &d), low2);
}

TEST_F(MeshObjectTest, WithoutRadiusOrMesh)
{
    Start();
    // An object with no levels gets no mesh and a distance of 1.
    NQMeshObject empty;
    float d = -1;
    EXPECT_EQ(NQMeshObject::ComputeLOD(&empty, &d), nullptr);
    EXPECT_EQ(d, 1);
    // A mesh of radius 0 is always drawn at full detail, and d comes back as 1, not the real
    // distance.
    NQMesh* point = MeshOf(sv.get(), {"m"}, 0);
    NQMeshObject obj(point);
    obj.m_position = {0, 0, -1e6f};  // never culled
    EXPECT_EQ(NQMeshObject::ComputeLOD(&obj, &d), point);
    EXPECT_EQ(d, 1);
}

TEST_F(MeshObjectTest, RegistersTheShownLevelOnly)
{
    Start();
    // A name starting with "+" puts the primitive in m_second instead of m_opaque, as the binding
    // list below shows.
    NQMesh* mesh = MeshOf(sv.get(), {"a", "+b"}, 1);
    NQMesh* low2 = MeshOf(sv.get(), {"c"}, 1);
    NQMeshObject obj(mesh, nullptr, low2);
    obj.m_position = {0, 0, 50};
    obj.PrepareFrame(0);  // not registered: nothing
    EXPECT_EQ(hooks.added, 0);

    // Only after AddPost does PrepareFrame register bindings.
    obj.AddPost(0);
    obj.PrepareFrame(0);
    EXPECT_EQ(obj.m_currentlevel, mesh);
    EXPECT_EQ(hooks.LiveBindings(),
              (std::vector<const NQOPrimitive*>{mesh->m_opaque[0], mesh->m_second[0]}));
    // The centre is 50 away; the recorded distance is 50 minus the radius of 1.
    EXPECT_FLOAT_EQ(obj.m_cameradistance, 49);
    obj.PrepareFrame(0);  // nothing changed: no new registrations
    // Still 2: an unchanged level registers nothing again.
    EXPECT_EQ(hooks.added, 2);

    obj.m_position = {0, 0, DistanceFor(1, 0.01f)};  // farther: the low level
    obj.PrepareFrame(0);
    // Changing level unregisters the old level's two bindings and registers only low2's opaque
    // one.
    EXPECT_EQ(hooks.LiveBindings(), std::vector<const NQOPrimitive*>{low2->m_opaque[0]});

    obj.m_position = {0, 0, -50};  // off screen
    obj.PrepareFrame(0);
    EXPECT_TRUE(hooks.live.empty());
    // When culled, the bindings go but the level stays at mesh, because ComputeLOD still returns
    // the full mesh for culled objects.
    EXPECT_EQ(obj.m_currentlevel, mesh);
    EXPECT_EQ(obj.m_visiblethisframe, 0);

    obj.m_position = {0, 0, 50};  // back
    obj.PrepareFrame(0);
    EXPECT_EQ(hooks.live.size(), 2u);
    obj.m_visible = 0;  // hidden by its owner
    obj.PrepareFrame(0);
    EXPECT_TRUE(hooks.live.empty());
    // Hiding clears the current level as well as the bindings.
    EXPECT_EQ(obj.m_currentlevel, nullptr);

    obj.m_visible = 1;
    // The object is shown again so that RemovePost has bindings to take away.
    obj.PrepareFrame(0);
    obj.RemovePost(0);  // leaving unregisters
    EXPECT_TRUE(hooks.live.empty());
    EXPECT_TRUE(obj.m_prims.empty());
    EXPECT_EQ(obj.m_handlevalid, 0);
}

// Background objects register no bindings and draw through Render instead, so the headless driver
// and the mesh's buffers are needed.
TEST_F(MeshObjectTest, BackgroundObjectsDrawThemselves)
{
    Start(true);
    NQMesh* mesh = MeshOf(sv.get(), {"a", "+b"}, 1);
    mesh->CreateBuffers();
    NQMeshObject obj(mesh);
    obj.m_position = {0, 0, 50};
    obj.AddPost(NQPOST_BACKGROUND);
    obj.PrepareFrame(0);
    EXPECT_EQ(hooks.added, 0);
    // The trace is cleared so that only the two Render passes below are counted.
    gl->hooks.ClearTrace();
    obj.Render(sv->m_renderer, 0);
    obj.Render(sv->m_renderer, 1);
    std::vector<std::string> draws = TraceOf({"DrawBuffers", "PushMatrix", "PopMatrix", "Translate"});
    // The first pass supplies the first four of the eight lines: push, the object's translation,
    // one buffer draw and pop.
    ASSERT_EQ(draws.size(), 8u);
    EXPECT_EQ(draws[0], "PushMatrix");
    EXPECT_EQ(draws[1], "Translate 0 0 50");
    // rfind with a start of 0 succeeds only for a prefix match.
    EXPECT_EQ(draws[2].rfind("DrawBuffers vb", 0), 0u) << draws[2];
    EXPECT_EQ(draws[3], "PopMatrix");
    obj.RemovePost(NQPOST_BACKGROUND);
}

TEST_F(MeshObjectTest, CollectsOpaqueBindingsOutsideTheBackgroundCopy)
{
    Start();
    NQMesh* mesh = MeshOf(sv.get(), {"a", "copy", "+b"}, 1);
    // The "copy" primitive is flagged for the background buffer, so it is left out of the
    // collected list.
    mesh->m_opaque[1]->primitive->material->flags |= NQMAT_BGBUFFER;
    NQMeshObject obj(mesh);
    auto* child = new NQMeshObject(MeshOf(sv.get(), {"c"}, 1));
    obj.AddChild(child);
    NQPrimitiveList out;
    obj.CollectPrimitives(&out);
    // Two entries: the object's "a", and the child's "c". The "+b" primitive from the second list
    // is not collected.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], std::make_pair(static_cast<const NQOPrimitive*>(mesh->m_opaque[0]), &obj));
    EXPECT_EQ(out[1].second, child);

    NQMeshObject empty;
    empty.AddChild(new NQMeshObject(MeshOf(sv.get(), {"d"}, 1)));
    out.clear();
    empty.CollectPrimitives(&out);
    EXPECT_TRUE(out.empty());  // no levels: not even the children
}

TEST_F(MeshObjectTest, AgeStaysBelowADay)
{
    Start();
    NQMeshObject obj;
    obj.Animate(86000);
    obj.Animate(500);
    // 86000 + 500 = 86500 would exceed the limit, so the age comes back as 3700.
    EXPECT_FLOAT_EQ(obj.m_age, 3700);
}

TEST_F(MeshObjectTest, ClonesHoldTheirOwnReferences)
{
    Start();
    NQMesh* mesh = MeshOf(sv.get(), {"a"}, 2);
    AddNamedMesh(mesh, "hull");
    NQMeshObject* obj = NewMeshObject(GetMesh(nullptr, "hull", nullptr), nullptr, nullptr);
    ASSERT_NE(obj, nullptr);
    // The tint is set here to check that Clone copies it.
    obj->m_tint[0] = 0.5f;
    // Two references: the named-mesh table's and obj's.
    EXPECT_EQ(mesh->m_refcount, 2);
    auto* copy = static_cast<NQMeshObject*>(obj->Clone());
    // The clone takes a reference of its own.
    EXPECT_EQ(mesh->m_refcount, 3);
    EXPECT_EQ(copy->m_tint[0], 0.5f);
    EXPECT_EQ(copy->m_radius, 2);

    NQMeshObject* red = obj->CloneWithSpec("red");
    ASSERT_EQ(red->m_levels.size(), 1u);
    EXPECT_EQ(red->m_levels[0].mesh->m_source, mesh);
    obj->ApplySpec("red");
    // ApplySpec makes obj share red's spec mesh.
    EXPECT_EQ(obj->m_levels[0].mesh, red->m_levels[0].mesh);
    EXPECT_EQ(mesh->m_refcount, 2);  // obj gave its reference back
    delete red;
    delete copy;
    delete obj;
    EXPECT_EQ(mesh->m_refcount, 1);  // the table's
    // A null mesh gives no object at all.
    EXPECT_EQ(NewMeshObject(nullptr, nullptr, nullptr), nullptr);
}

} // namespace
