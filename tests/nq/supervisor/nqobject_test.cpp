// Scene objects: post kinds and the update list, the fatal assertions,
// motion by the game clock, drawing through the render driver, children,
// world transforms, lights, cameras and the frustum tests.
#include "nq/supervisor/nqobject.h"

#include <unistd.h>

#include <cmath>

#include "nqobjecttest.h"

namespace {

using scenetest::CallLog;
using scenetest::Probe3D;
using scenetest::ProbeObject;
using scenetest::SceneTest;
using scenetest::ScopedGameClock;

// ---------------------------------------------------------------------------
// Post kinds and the update list

class PostTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        StartWithoutDriver();
    }
};

// Overlay entries go in front of earlier ones. In the 2D list, -2 comes before 2 whichever joins
// first. In the background list, 4 comes before 3 whichever joins first. Equal kinds otherwise
// keep their joining order.
TEST_F(PostTest, EachKindEntersItsListAtItsEnd)
{
    struct Case {
        int first;
        int second;
        // A pointer to a member lets each case pick the supervisor list it checks.
        NQSceneList NQSupervisor::*list;
        std::vector<std::string> order;
    } cases[] = {
        {0, 0, &NQSupervisor::m_sceneEffectList, {"a", "b"}},
        {1, 1, &NQSupervisor::m_overlayList, {"b", "a"}},
        {2, -2, &NQSupervisor::m_2dList, {"b", "a"}},
        {-2, 2, &NQSupervisor::m_2dList, {"a", "b"}},
        {3, 3, &NQSupervisor::m_backgroundList, {"a", "b"}},
        {4, 3, &NQSupervisor::m_backgroundList, {"a", "b"}},
        {3, 4, &NQSupervisor::m_backgroundList, {"b", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
        ProbeObject a(nullptr, "a"), b(nullptr, "b");
        a.AddPost(c.first);
        b.AddPost(c.second);
        EXPECT_EQ(a.m_post, c.first);
        NQSceneList& list = (*sv).*c.list;
        EXPECT_EQ(Names(list), c.order);
        // Removing sets the kind back to -1 and leaves only b.
        a.RemovePost(c.first);
        EXPECT_EQ(a.m_post, -1);
        EXPECT_EQ(Names(list), std::vector<std::string>{"b"});
        // b leaves its list when it is destroyed.
    }
    // Each loop's b leaves its list when destroyed, so all four lists end empty.
    for (NQSceneList* list : {&sv->m_sceneEffectList, &sv->m_overlayList, &sv->m_2dList, &sv->m_backgroundList})
        EXPECT_TRUE(list->Empty());
}

TEST_F(PostTest, AKindWithoutAListOnlySetsThePostKind)
{
    ProbeObject a(nullptr, "a");
    a.AddPost(7);
    EXPECT_EQ(a.m_post, 7);
    // Kind 7 has no list, so no node is made.
    EXPECT_EQ(a.m_postnode, nullptr);
    for (NQSceneList* list : {&sv->m_sceneEffectList, &sv->m_overlayList, &sv->m_2dList, &sv->m_backgroundList})
        EXPECT_TRUE(list->Empty());
    // The assertion text is printed to stdout. dup2 sends stdout to stderr in the dying process,
    // because EXPECT_DEATH matches only stderr. A second AddPost while posted is fatal.
    EXPECT_DEATH((dup2(2, 1), a.AddPost(0)), "\nAssertion failed!\nnq/supervisor/nqobject:[0-9]+\nExpression: m_post==-1\n");
    a.RemovePost(7);
    EXPECT_EQ(a.m_post, -1);
}

TEST_F(PostTest, LeavingWithAnotherKindOrDestroyingWhileUpdatedIsFatal)
{
    ProbeObject a(nullptr, "a");
    a.AddPost(3);
    // Leaving with a kind other than the one the object joined with is fatal.
    EXPECT_DEATH((dup2(2, 1), a.RemovePost(4)), "Expression: m_post==post\n");
    // The second block dies when updated goes out of scope with updates still on.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            ProbeObject updated(nullptr, "u");
            updated.EnableUpdates();
        },
        "nq/supervisor/nqobject:[0-9]+\nExpression: m_enableupdates==0\n");
}

TEST_F(PostTest, UpdatesAreEnabledOnceAndDisabledOnce)
{
    ProbeObject a(nullptr, "a"), b(nullptr, "b");
    a.EnableUpdates();
    b.EnableUpdates();
    // A second EnableUpdates neither adds a again nor moves it behind b.
    a.EnableUpdates();
    EXPECT_EQ(a.m_enableupdates, 1);
    EXPECT_EQ(Names(sv->m_updateList), (std::vector<std::string>{"a", "b"}));
    a.DisableUpdates();
    // A second DisableUpdates is harmless.
    a.DisableUpdates();
    EXPECT_EQ(a.m_enableupdates, 0);
    EXPECT_EQ(Names(sv->m_updateList), std::vector<std::string>{"b"});
    b.DisableUpdates();
    EXPECT_TRUE(sv->m_updateList.Empty());
}

// The objects outlive the supervisor: they forget their nodes, leave nothing
// behind and can join the lists of the next supervisor.
TEST_F(PostTest, ObjectsOutlivingTheSupervisorForgetItsLists)
{
    ProbeObject a(nullptr, "a");
    NQMeshObject mesh;
    a.AddPost(0);
    a.EnableUpdates();
    mesh.AddPost(7);
    // Destroying the supervisor clears the objects' nodes, while the post kinds and the update
    // flag stay set.
    sv.reset();
    EXPECT_EQ(a.m_postnode, nullptr);
    EXPECT_EQ(a.m_updatenode, nullptr);
    EXPECT_EQ(mesh.m_handlevalid, 0);

    StartWithoutDriver();
    // RemovePost is still needed here to set the kind back to -1, because AddPost asserts that
    // m_post is -1.
    a.RemovePost(0);
    a.DisableUpdates();
    a.AddPost(1);
    EXPECT_EQ(Names(sv->m_overlayList), std::vector<std::string>{"a"});
    a.RemovePost(1);
    mesh.RemovePost(7);
    // The mesh object's RemovePost leaves nothing in the new supervisor's mesh-object list.
    EXPECT_TRUE(sv->m_meshobjectList.Empty());
}

// ---------------------------------------------------------------------------
// NQ3DObject: motion and children

TEST(NQ3DObjectTest, MotionFollowsTheGameClockNotTheFrameTime)
{
    ScopedGameClock scoped;
    CallLog calls;
    Probe3D parent(&calls, "p");
    auto* child = new Probe3D(&calls, "c");
    parent.AddChild(child);
    parent.m_flags = NQ3D_MOVES | NQ3D_SPINS;
    parent.m_velocity = {10, -4, 0};
    parent.m_angvelocity = {0, 0, 2};

    // The step uses the clock's 500 ms (0.5 s), not the 0.25 passed in. The position moves by 10 ·
    // 0.5 = 5 and -4 · 0.5 = -2, and the spin is 2 · 0.5 = 1 about z.
    scoped.clock.Advance(500);
    parent.Update(0.25f);
    EXPECT_FLOAT_EQ(parent.m_position.x, 5);
    EXPECT_FLOAT_EQ(parent.m_position.y, -2);
    Quaternion expected = QuatIdentity();
    QuatAddAngularVelocity(&expected, GVector{0, 0, 1});
    EXPECT_FLOAT_EQ(parent.m_orientation.z, expected.z);
    EXPECT_FLOAT_EQ(parent.m_orientation.w, expected.w);
    EXPECT_EQ(parent.m_lastupdatetime, 500);

    // A second step in the same millisecond sees t = 0.
    parent.Update(0.25f);
    EXPECT_FLOAT_EQ(parent.m_position.x, 5);
    // Each Update steps the child with the same dt right after its parent.
    EXPECT_EQ(calls, (CallLog{"p Update 0.250000", "c Update 0.250000", "p Update 0.250000", "c Update 0.250000"}));

    // Without the flags nothing moves.
    parent.m_flags = 0;
    // Even with a whole second elapsed, no flag means no motion.
    scoped.clock.Advance(1000);
    parent.Update(1);
    EXPECT_FLOAT_EQ(parent.m_position.x, 5);
}

TEST(NQ3DObjectTest, ChildrenAreKeptInOrderAndRemovedOnlyFromTheirParent)
{
    CallLog calls;
    Probe3D parent(&calls, "p"), other(&calls, "o");
    auto* a = new Probe3D(&calls, "a");
    auto* b = new Probe3D(&calls, "b");
    auto* c = new Probe3D(&calls, "c");
    parent.AddChild(a);
    parent.AddChild(b);
    parent.AddChild(c);
    EXPECT_EQ(b->m_parent, &parent);

    // RemoveChild from an object that is not the parent does not call Detached.
    other.RemoveChild(b);  // not its child: nothing changes
    EXPECT_EQ(b->m_parent, &parent);
    EXPECT_TRUE(calls.empty());

    parent.RemoveChild(b);
    // Removal calls Detached and clears the child's parent and sibling links.
    EXPECT_EQ(calls, CallLog{"b Detached"});
    EXPECT_EQ(b->m_parent, nullptr);
    EXPECT_EQ(b->m_nextsibling, nullptr);
    calls.clear();
    parent.Animate(0.1f);
    // b no longer animates, and a and c keep their order.
    EXPECT_EQ(calls, (CallLog{"p Animate", "a Animate", "c Animate"}));
    delete b;  // survives its former parent
}

TEST(NQ3DObjectTest, DestroyingAParentDestroysItsChildren)
{
    int destroyed = 0;
    struct Counted : NQ3DObject {
        explicit Counted(int* count) : count_(count) {}
        ~Counted() override { ++*count_; }
        int* count_;
    };
    auto* parent = new NQ3DObject;
    parent->AddChild(new Counted(&destroyed));
    auto* middle = new Counted(&destroyed);
    parent->AddChild(middle);
    middle->AddChild(new Counted(&destroyed));
    delete parent;
    // The parent's delete reaches the grandchild through middle, so all three counted objects go.
    EXPECT_EQ(destroyed, 3);

    // A child deleted on its own leaves its parent's list.
    NQ3DObject holder;
    auto* first = new Counted(&destroyed);
    auto* second = new Counted(&destroyed);
    holder.AddChild(first);
    holder.AddChild(second);
    delete first;
    // A child deleted on its own unlinks itself. The holder's destructor then deletes only second.
    EXPECT_EQ(holder.m_firstchild, second);
}

TEST(NQ3DObjectTest, WorldTransformGoesThroughScaledAndTurnedParents)
{
    NQ3DObject root;
    auto* parent = new NQ3DObject;
    auto* child = new NQ3DObject;
    root.AddChild(parent);
    parent->AddChild(child);
    parent->m_position = {1, 0, 0};
    parent->m_scale = {2, 2, 2};
    parent->m_flags = NQ3D_SCALED;
    child->m_position = {1, 0, 0};
    child->m_scale = {5, 5, 5};  // its own scale never moves it

    GVector p;
    // The 9s show that GetWorldTransform overwrites q with the root's identity.
    Quaternion q = {9, 9, 9, 9};
    NQ3DObject::GetWorldTransform(&root, &p, &q);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(q.w, 1);

    NQ3DObject::GetWorldTransform(child, &p, nullptr);
    // Parent at x 1 with scale 2 places the child's offset of 1 at 1 + 2 · 1 = 3. The child's own
    // scale of 5 plays no part.
    EXPECT_FLOAT_EQ(p.x, 3);
    EXPECT_FLOAT_EQ(p.y, 0);

    // A quarter turn of the root about z: the root's x axis is its matrix's
    // first row, which the point follows.
    float s = std::sqrt(0.5f);
    root.m_orientation = {0, 0, s, s};
    root.m_position = {0, 0, 10};
    // Neither parent nor child turns, so the child's world orientation is the root's.
    NQ3DObject::GetWorldTransform(child, &p, &q);
    Matrix3 m;
    QuatToMatrix3(&m, root.m_orientation);
    EXPECT_NEAR(p.x, 3 * m.m[0], 1e-6f);
    EXPECT_NEAR(p.y, 3 * m.m[1], 1e-6f);
    EXPECT_NEAR(p.z, 10, 1e-6f);
    EXPECT_FLOAT_EQ(q.z, s);
    EXPECT_FLOAT_EQ(q.w, s);
    EXPECT_FLOAT_EQ(child->WorldPosition().z, 10);
}

TEST(NQ3DObjectTest, ClonesCopyPlacementAndCloneTheChildren)
{
    CallLog calls;
    Probe3D source(&calls, "s");
    source.m_position = {1, 2, 3};
    source.m_radius = 4;
    source.m_flags = NQ3D_MOVES;
    source.m_velocity = {5, 0, 0};
    source.m_lastupdatetime = 77;
    source.m_name = "ship";
    source.AddChild(new Probe3D(&calls, "c"));
    source.AddChild(new NQ3DObject);  // cannot be cloned: left out
    source.AddPost(3);

    std::unique_ptr<NQObject> copy(source.Clone());
    auto* clone = static_cast<Probe3D*>(copy.get());
    // The clone is not posted, and its update time starts at 0.
    EXPECT_EQ(clone->m_post, -1);
    EXPECT_FLOAT_EQ(clone->m_position.z, 3);
    EXPECT_FLOAT_EQ(clone->m_velocity.x, 5);
    EXPECT_EQ(clone->m_lastupdatetime, 0);
    EXPECT_STREQ(clone->m_name, "ship");
    ASSERT_NE(clone->m_firstchild, nullptr);
    EXPECT_EQ(static_cast<Probe3D*>(clone->m_firstchild)->name(), "c'");
    // The one cloneable child is reparented to the clone, and it has no sibling because the plain
    // NQ3DObject child was not copied.
    EXPECT_EQ(clone->m_firstchild->m_parent, clone);
    EXPECT_EQ(clone->m_firstchild->m_nextsibling, nullptr);
    // With no supervisor, AddPost(3) only set the kind.
    source.RemovePost(3);
}

// ---------------------------------------------------------------------------
// Drawing through the render driver

class RenderTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        StartWithDriver();
    }
    // The filter keeps only matrix operations, so draw calls don't affect the comparisons.
    std::vector<std::string> MatrixTrace()
    {
        return TraceOf({"PushMatrix", "PopMatrix", "Translate", "RotateQuaternion", "Scale"});
    }
};

TEST_F(RenderTest, PassZeroPlacesTheObjectDrawsItAndItsVisibleChildren)
{
    Probe3D parent(&calls, "p");
    parent.m_position = {1, 2, 3};
    parent.m_scale = {2, 2, 2};
    parent.m_flags = NQ3D_SCALED;
    auto* shown = new Probe3D(&calls, "shown");
    auto* hidden = new Probe3D(&calls, "hidden");
    hidden->m_visible = 0;
    parent.AddChild(hidden);
    parent.AddChild(shown);

    parent.Render(sv->m_renderer, 0);
    EXPECT_EQ(calls, (CallLog{"p Draw", "shown Draw"}));
    // The parent pushes, translates, rotates and scales. The shown child pushes, translates and
    // rotates, with no Scale because it lacks NQ3D_SCALED. The hidden child pushes nothing.
    EXPECT_EQ(MatrixTrace(), (std::vector<std::string>{"PushMatrix", "Translate 1 2 3", "RotateQuaternion 0 0 0 1",
                                                       "Scale 2 2 2", "PushMatrix", "Translate 0 0 0",
                                                       "RotateQuaternion 0 0 0 1", "PopMatrix", "PopMatrix"}));

    // A hidden child is still stepped.
    calls.clear();
    parent.Animate(0.1f);
    // Animate still visits hidden children, in child order.
    EXPECT_EQ(calls, (CallLog{"p Animate", "hidden Animate", "shown Animate"}));

    // Nor are the hidden child's primitives asked for: neither has any.
    NQPrimitiveList prims;
    parent.CollectPrimitives(&prims);
    EXPECT_TRUE(prims.empty());
}

TEST_F(RenderTest, OtherPassesSkipTheOwnDrawAndChildlessObjects)
{
    Probe3D lone(&calls, "lone");
    // In pass 1, a childless object does nothing at all.
    lone.Render(sv->m_renderer, 1);
    EXPECT_TRUE(MatrixTrace().empty());

    Probe3D parent(&calls, "p");
    parent.AddChild(new Probe3D(&calls, "c"));
    // With a child, pass 1 pushes the parent's matrix but calls no Draw.
    parent.Render(sv->m_renderer, 1);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(TraceOf({"PushMatrix"}).size(), 1u);  // the childless child pushes nothing

    parent.m_visible = 0;
    // The trace is cleared so that only the hidden parent's pass counts.
    gl->hooks.ClearTrace();
    parent.Render(sv->m_renderer, 0);
    // A hidden parent draws neither itself nor its children.
    EXPECT_TRUE(MatrixTrace().empty());
    EXPECT_TRUE(calls.empty());
}

TEST_F(RenderTest, APlainObjectDrawsOnlyInPassZero)
{
    ProbeObject flat(&calls, "flat");
    // A plain NQObject draws nothing outside pass 0.
    flat.Render(sv->m_renderer, 1);
    EXPECT_TRUE(calls.empty());
    flat.Render(sv->m_renderer, 0);
    EXPECT_EQ(calls, CallLog{"flat Draw"});
}

// ---------------------------------------------------------------------------
// Lights and cameras

TEST(NQLightTest, ALightStartsHiddenWithItsDefaultsAndClonesOffTheList)
{
    NQLight light(NQLIGHT_CONE);
    EXPECT_EQ(light.m_visible, 0);
    EXPECT_FLOAT_EQ(light.m_radius, 100);
    EXPECT_FLOAT_EQ(light.m_range, 100);
    EXPECT_FLOAT_EQ(light.m_colour[1], 1);
    EXPECT_FLOAT_EQ(light.m_falloff[0], 1);
    // The octree entry points back to its own light.
    EXPECT_EQ(light.m_octreeentry.owner, &light);

    light.m_colour[0] = 0.5f;
    light.m_coneangle = 0.3f;
    light.m_position = {4, 5, 6};
    light.AddPost(0);  // no supervisor: only the post kind
    std::unique_ptr<NQObject> copy(light.Clone());
    auto* clone = static_cast<NQLight*>(copy.get());
    EXPECT_EQ(clone->m_kind, NQLIGHT_CONE);
    EXPECT_FLOAT_EQ(clone->m_colour[0], 0.5f);
    EXPECT_FLOAT_EQ(clone->m_coneangle, 0.3f);
    EXPECT_FLOAT_EQ(clone->m_position.y, 5);
    EXPECT_EQ(clone->m_post, -1);
    // The clone's octree entry points to the clone and starts unfiled. The post kind is not
    // copied.
    EXPECT_EQ(clone->m_octreeentry.owner, clone);
    EXPECT_FALSE(clone->m_octreeentry.IsFiled());
}

TEST(NQCameraTest, ACameraClonesItsPlacementAndDrawsNothing)
{
    NQCamera camera;
    camera.m_position = {1, 1, 1};
    camera.m_orientation = {0, 1, 0, 0};
    std::unique_ptr<NQObject> copy(camera.Clone());
    auto* clone = static_cast<NQCamera*>(copy.get());
    EXPECT_FLOAT_EQ(clone->m_position.x, 1);
    EXPECT_FLOAT_EQ(clone->m_orientation.y, 1);
    // A null renderer is enough here, because the camera never touches the renderer.
    clone->Render(nullptr, 0);  // draws nothing, so needs no driver
}

// ---------------------------------------------------------------------------
// Frustum tests

TEST(FrustumTest, ASphereIsOutsideOnlyWhenItClearsOnePlane)
{
    // A box-shaped frustum: x in [-1, 1], y in [-1, 1], z in [1, 100].
    const float frustum[6][4] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, 1, -1}, {0, 0, -1, 100}};
    struct Case {
        GVector centre;
        float radius;
        bool inside;
    } cases[] = {
        {{0, 0, 50}, 0, true},       {{-2, 0, 50}, 0.99f, false}, {{-2, 0, 50}, 1, true},
        {{0, 3, 50}, 1.5f, false},   {{0, 0, 0}, 1, true},        {{0, 0, 0}, 0.5f, false},
        {{0, 0, 101}, 1, true},      {{0, 0, 102}, 1, false},     {{5, 5, 50}, 10, true},
    };
    // The cases show that a sphere is outside when a·x + b·y + c·z + d is below -radius for some
    // plane. Equality still counts as inside. For example, centre x -2 on the first plane gives -2
    // + 1 = -1, which is outside for radius 0.99 but inside for radius 1.
    for (const Case& c : cases)
        EXPECT_EQ(SphereInFrustum(frustum, &c.centre, c.radius), c.inside)
            << c.centre.x << "," << c.centre.y << "," << c.centre.z << " r " << c.radius;

    NQ3DObject parent, *child = new NQ3DObject;
    parent.AddChild(child);
    parent.m_position = {0, 0, 50};
    child->m_position = {3, 0, 0};
    child->m_radius = 1.5f;
    // The child's world x is 3, giving -3 + 1 = -2 on the first plane: beyond -1.5, but not beyond
    // -2.
    EXPECT_FALSE(child->IsInFrustum(frustum));  // world x 3
    child->m_radius = 2;
    EXPECT_TRUE(child->IsInFrustum(frustum));
}

class CameraDistanceTest : public SceneTest {};

TEST_F(CameraDistanceTest, IsZeroOutsideAndNeverBelowAThousandthInside)
{
    const GVector origin = {0, 0, 0};
    // Without a supervisor the distance is always 0.
    EXPECT_EQ(SphereCameraDistance(&origin, 1), 0);  // no supervisor
    StartWithoutDriver();
    // The start-up view looks along +z from the origin, near 1, far 20000.
    struct Case {
        GVector centre;
        float radius;
        float distance;
    } cases[] = {{{0, 0, 0}, 1, 0.001f}, {{0, 0, 0}, 0.5f, 0}, {{0, 0, 100}, 1, 100},
                 {{0, 0, -100}, 1, 0},   {{0, 3, 4}, 1, 5}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(SphereCameraDistance(&c.centre, c.radius), c.distance) << c.centre.z;
}

} // namespace
