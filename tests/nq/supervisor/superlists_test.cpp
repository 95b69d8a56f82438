// Scene lists and event routing: walks that survive objects leaving, mesh
// objects and fog volumes with their relations, the input handlers and the
// event step through the headless render driver.
#include "nq/supervisor/superlists.h"

#include <unistd.h>

#include <cmath>

#include "nq/supervisor/nqmesh.h"
#include "nqobjecttest.h"
#include "quorvath2/oe/oetest_boxes.h"

namespace {

using scenetest::CallLog;
using scenetest::FakeMesh;
using scenetest::ProbeObject;
using scenetest::SceneTest;

// Every list test runs against a supervisor started with no render driver.
class ListTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        StartWithoutDriver();
    }
};

// ---------------------------------------------------------------------------
// Walks

TEST_F(ListTest, AnObjectThatRemovesTheNextOneDoesNotEndTheWalk)
{
    // Post kind 0 files the probes in the scene effect list. The walk must keep its place when a
    // visit removes the next entry or the entry being visited.
    ProbeObject a(&calls, "a"), b(&calls, "b"), c(&calls, "c"), d(&calls, "d");
    for (ProbeObject* o : {&a, &b, &c, &d})
        o->AddPost(0);
    // a's visit removes b before the walk reaches it, so b is never updated.
    a.onVisit = [&] { b.RemovePost(0); };
    c.onVisit = [&] { c.RemovePost(0); };  // and the visited object leaves itself
    sv->m_sceneEffectList.Walk([](NQObject* o) { o->Update(0); });
    EXPECT_EQ(calls, (CallLog{"a Update", "c Update", "d Update"}));
    EXPECT_FALSE(sv->m_sceneEffectList.IsWalking());
    // Once the walk is over, the removals have taken effect and only a and d remain.
    EXPECT_EQ(Names(sv->m_sceneEffectList), (std::vector<std::string>{"a", "d"}));
}

TEST_F(ListTest, AWalkStopsAfterTheObjectThatClearedItsFlag)
{
    ProbeObject a(&calls, "a"), b(&calls, "b"), c(&calls, "c");
    // EnableUpdates files each probe in the update list.
    for (ProbeObject* o : {&a, &b, &c})
        o->EnableUpdates();
    // StopWalk ends the walk once b's visit returns, so c is never updated.
    b.onVisit = [&] { sv->m_updateList.StopWalk(); };
    sv->m_updateList.Walk([](NQObject* o) { o->Update(0); });
    EXPECT_EQ(calls, (CallLog{"a Update", "b Update"}));
    // The probes leave the update list before they are destroyed.
    for (ProbeObject* o : {&a, &b, &c})
        o->DisableUpdates();
}

TEST_F(ListTest, AWalkOfAnotherListInsideAWalkLeavesBothIntact)
{
    ProbeObject a(&calls, "a"), b(&calls, "b"), u(&calls, "u"), v(&calls, "v");
    // Post kind 3 files a and b in the background list. During that list's walk, a's visit runs a
    // walk of the update list.
    a.AddPost(3);
    b.AddPost(3);
    u.EnableUpdates();
    v.EnableUpdates();
    a.onVisit = [&] {
        sv->m_updateList.Walk([&](NQObject* o) {
            // Disabling v while u is visited removes the inner list's next entry, so v is never
            // animated. The outer walk still goes on to b.
            if (o == &u)
                v.DisableUpdates();
            o->Animate(0);
        });
    };
    sv->m_backgroundList.Walk([](NQObject* o) { o->Update(0); });
    EXPECT_EQ(calls, (CallLog{"a Update", "u Animate", "b Update"}));
    // v already left during the inner walk, so only u remains to take out.
    u.DisableUpdates();
}

TEST_F(ListTest, RemovingTheNextMeshObjectDuringAMeshWalkSkipsIt)
{
    // Post kind 0 files mesh objects in the mesh object list.
    NQMeshObject first, second, third;
    for (NQMeshObject* m : {&first, &second, &third})
        m->AddPost(0);
    std::vector<NQObject*> visited;
    sv->m_meshobjectList.Walk([&](NQObject* o) {
        visited.push_back(o);
        // Removing second during first's visit makes the walk go straight on to third.
        if (o == &first)
            second.RemovePost(0);
    });
    EXPECT_EQ(visited, (std::vector<NQObject*>{&first, &third}));
    // Removal clears the handle flag that marks a mesh object as filed.
    EXPECT_EQ(second.m_handlevalid, 0);
    first.RemovePost(0);
    third.RemovePost(0);
    EXPECT_TRUE(sv->m_meshobjectList.Empty());
}

// ---------------------------------------------------------------------------
// Mesh objects

TEST_F(ListTest, MeshObjectsEnterTheirListByPostKind)
{
    // The post kind chooses the list: 0 for the mesh object list, 5 for the fog volume list, 3 for
    // the background list. Of these, only kind 0 sets m_handlevalid here.
    NQMeshObject mesh, volume, backdrop;
    mesh.AddPost(0);
    volume.AddPost(5);
    backdrop.AddPost(3);
    EXPECT_EQ(sv->m_meshobjectList.Size(), 1u);
    EXPECT_EQ(sv->m_fogvolumeobjectList.Size(), 1u);
    EXPECT_EQ(sv->m_backgroundList.Size(), 1u);
    EXPECT_EQ(mesh.m_handlevalid, 1);
    EXPECT_EQ(backdrop.m_handlevalid, 0);

    // Taken from its parent, a registered object leaves its list but keeps
    // its post kind.
    NQ3DObject parent;
    // Adding the mesh to a parent and taking it away removes it from its list. m_post stays 0 and
    // the handle flag is cleared.
    parent.AddChild(&mesh);
    parent.RemoveChild(&mesh);
    EXPECT_TRUE(sv->m_meshobjectList.Empty());
    EXPECT_EQ(mesh.m_post, 0);
    EXPECT_EQ(mesh.m_handlevalid, 0);
    // RemovePost still runs on an object that has already left its list, and it does not fail.
    mesh.RemovePost(0);

    volume.RemovePost(5);
    backdrop.RemovePost(3);
    EXPECT_TRUE(sv->m_fogvolumeobjectList.Empty());
    EXPECT_TRUE(sv->m_backgroundList.Empty());
}

TEST_F(ListTest, OnlyMeshObjectsWithAMeshAreFiledInTheOctree)
{
    NQMeshObject withMesh, without;
    // One level with a mesh, at (10,10,10) with radius 5, gives the object an octree entry. An
    // object without levels gets none.
    withMesh.m_levels.push_back({FakeMesh(), 1.0f, 0, 0});
    withMesh.m_position = {10, 10, 10};
    withMesh.m_radius = 5;
    withMesh.AddPost(0);
    without.AddPost(0);
    EXPECT_EQ(withMesh.m_octreeentry.owner, &withMesh);
    EXPECT_TRUE(withMesh.m_octreeentry.IsFiled());
    // Filing the entry also marks it as moved.
    EXPECT_EQ(withMesh.m_octreemoved, 1);
    EXPECT_EQ(without.m_octreeentry.owner, nullptr);
    EXPECT_EQ(without.m_octreemoved, 0);

    // Filing the entry splits the octree beyond its single root cell, and removing it collapses
    // the tree back to one cell.
    int cells = sv->m_meshOctree.cellCount;
    EXPECT_GT(cells, 1);
    withMesh.RemovePost(0);
    EXPECT_EQ(withMesh.m_octreeentry.owner, nullptr);
    EXPECT_EQ(sv->m_meshOctree.cellCount, 1);
    without.RemovePost(0);
    withMesh.m_levels.clear();  // the stand-in mesh holds no reference
}

TEST_F(ListTest, LeavingAListWithANodeThatIsNotInItIsFatal)
{
    NQMeshObject volume, mesh;
    volume.AddPost(5);
    mesh.AddPost(0);
    // Each list's remove asserts that the node was found in that list. Passing a fog volume's node
    // to the mesh remove, or a mesh's node to the fog remove, ends the process. dup2(2, 1) in the
    // death child sends stdout to stderr, so assertion text written to stdout is matched too.
    EXPECT_DEATH((dup2(2, 1), sv->RemoveMeshObject(volume.m_listnode)),
                 "nq/supervisor/supervisor:1568\nExpression: __i != m_meshobjectList.end\\(\\)\n");
    EXPECT_DEATH((dup2(2, 1), sv->RemoveFogVolume(mesh.m_listnode)),
                 "nq/supervisor/supervisor:1553\nExpression: __i != m_fogvolumeobjectList.end\\(\\)\n");
    volume.RemovePost(5);
    mesh.RemovePost(0);
}

TEST_F(ListTest, DestroyingARegisteredMeshObjectIsFatal)
{
    // The destructor asserts !m_handlevalid, so destroying a mesh object that is still filed kills
    // the process. This happens only in the death child, so the parent's list is left untouched.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            NQMeshObject mesh;
            mesh.AddPost(0);
        },
        "Expression: !m_handlevalid\n");
}

// ---------------------------------------------------------------------------
// Fog-volume relations

// A cube of half edge 10 as a fog volume at centre, with the margin.
class FogVolume {
public:
    // Builds a collision tree from the triangles of a cube of half edge 10 and points the volume
    // at it. The fourth tint component carries the margin, which changes the relations below.
    FogVolume(GVector centre, float margin) : tree_(oetest::CubeTriangles(10))
    {
        volume.m_position = centre;
        volume.m_collisiontree = tree_.tree();
        volume.m_tint[3] = margin;
    }
    NQMeshObject volume;

private:
    // Owns the triangles that the volume's m_collisiontree points at.
    oetest::MemoryTree tree_;
};

// Inside the cube, the squared depth to the nearest face is compared with (radius + margin)
// squared: greater gives 2, otherwise 1. Outside, the squared distance to the cube is compared
// with radius squared alone: within gives 1, beyond gives 0.
TEST(FogRelationTest, DepthAndDistanceAgainstRadiusAndMargin)
{
    const float root3 = std::sqrt(3.0f), root5 = std::sqrt(5.0f);
    struct Case {
        GVector offset;  // from the volume's centre
        float radius;
        float margin;
        int relation;
    } cases[] = {
        {{0, 0, 0}, 2, 5, 2},          // squared depth 100 > 7^2
        {{0, 0, 0}, 2, 9, 1},          // 100 <= 11^2
        {{10 + root3, 0, 0}, 2, 5, 1},  // outside, squared distance 3 <= 4
        {{10 + root5, 0, 0}, 2, 5, 0},  // outside, 5 > 4
        {{0, 30, 0}, 0, 0, 0},
        {{0, 9.5f, 0}, 0, 1, 1},       // just inside, within the margin
    };
    for (const Case& c : cases) {
        // The volume sits at an offset centre, so each relation is measured from its position and
        // not from the origin.
        FogVolume fog({100, -50, 20}, c.margin);
        GVector p = fog.volume.m_position + c.offset;
        EXPECT_EQ(FogRelation(&p, &fog.volume, c.radius), c.relation)
            << c.offset.x << "," << c.offset.y << " radius " << c.radius << " margin " << c.margin;
    }
}

TEST_F(ListTest, AMeshObjectTakesTheDeepestRelationAndANewVolumeReplacesIt)
{
    FogVolume around({0, 0, 0}, 0);      // the object is deep inside: 2
    FogVolume touching({11.5f, 0, 0}, 0);  // the object's sphere reaches it: 1
    around.volume.AddPost(5);
    touching.volume.AddPost(5);

    NQMeshObject object;
    object.m_radius = 2;
    object.AddPost(0);
    // At the origin with radius 2, the object is 10 from every face of around; 100 > 4, so that
    // relation is 2. touching's near face is at x 1.5, and 1.5 squared is 2.25, which is at most
    // 4, so that relation is 1. The larger relation, 2, is kept.
    EXPECT_EQ(object.m_fogrelation, 2);

    FogVolume far({500, 0, 0}, 0);
    // Filing a new volume sets the relation from that volume alone. The distant one gives 0 even
    // though around is still filed.
    far.volume.AddPost(5);
    EXPECT_EQ(object.m_fogrelation, 0);

    // A volume without a collision tree changes no relation.
    NQMeshObject treeless;
    treeless.AddPost(5);
    EXPECT_EQ(object.m_fogrelation, 0);

    // Leaving recomputes nothing.
    far.volume.RemovePost(5);
    EXPECT_EQ(object.m_fogrelation, 0);
    for (NQMeshObject* m : {&object, &treeless, &around.volume, &touching.volume})
        m->RemovePost(m->m_post);
}

// With the eye at the centre the depth is 10, and 100 > 5 squared, so 2. At z 57 the eye is 3
// inside the face at z 60, within the margin of 5, so 1. At z 100 it is 40 outside the cube, so 0.
TEST_F(ListTest, TheCameraRelationIsZeroWithoutVolumesAndFollowsTheEye)
{
    EXPECT_EQ(sv->m_cameraFogRelation, 0);
    FogVolume fog({0, 0, 50}, 5);
    fog.volume.AddPost(5);
    const GVector inside = {0, 0, 50}, near = {0, 0, 57}, outside = {0, 0, 100};
    struct Case {
        const GVector* eye;
        int relation;
    } cases[] = {{&inside, 2}, {&near, 1}, {&outside, 0}};
    for (const Case& c : cases) {
        sv->SetCamera(0, c.eye, nullptr, nullptr);
        EXPECT_EQ(sv->m_cameraFogRelation, c.relation) << c.eye->z;
    }
    // Once the only volume leaves, the next camera set gives 0.
    fog.volume.RemovePost(5);
    sv->SetCamera(1, &inside, nullptr, nullptr);
    EXPECT_EQ(sv->m_cameraFogRelation, 0);
}

// ---------------------------------------------------------------------------
// Handlers and the event step

struct Received {
    // Each handler appends one line of text here, so the tests can compare the order and content
    // of every delivered event.
    std::vector<std::string> events;
};

// Each handler casts its data pointer back to the Received that SetUp registered.
void OnChar(int code, void* data)
{
    static_cast<Received*>(data)->events.push_back("char " + std::to_string(code));
}
void OnKey(int key, int down, uint32_t, void* data)
{
    static_cast<Received*>(data)->events.push_back("key " + std::to_string(key) + " " + std::to_string(down));
}
void OnMouseMove(uint32_t, void* data, float x, float y, float, float)
{
    static_cast<Received*>(data)->events.push_back("move " + std::to_string(int(x)) + " " + std::to_string(int(y)));
}
void OnMouseButton(int buttons, uint32_t, void* data, float, float, float, float)
{
    static_cast<Received*>(data)->events.push_back("button " + std::to_string(buttons));
}

class EventTest : public SceneTest {
protected:
    // Runs with the headless driver and registers all four handlers with the same data. The trace
    // is then cleared so each test sees only its own driver calls.
    void SetUp() override
    {
        SceneTest::SetUp();
        StartWithDriver();
        sv->SetCharHandler(OnChar, &received);
        sv->SetKeyHandler(OnKey, &received);
        sv->SetMouseMoveHandler(OnMouseMove, &received);
        sv->SetMouseButtonHandler(OnMouseButton, &received);
        gl->hooks.ClearTrace();
    }
    void Inject(int kind, int code, float x = 0, float y = 0)
    {
        // The third field reaches the key handler as its down value, which is why key events read
        // as "key N 1". x and y reach the mouse move handler.
        NQGLHeadlessEvent event = {kind, code, 1, 0, x, y, 0, 0};
        gl->hooks.InjectEvent(&event);
    }

    Received received;
};

TEST_F(EventTest, DetachingAndAttachingRestoresTheStoredHandlers)
{
    const std::vector<std::string> operations = {"SetMouseButtonHandler", "SetMouseMoveHandler", "SetKeyHandler",
                                                 "SetCharHandler"};
    // Detaching sets each driver handler to null in the order button, move, key, char. The
    // supervisor keeps the handlers it stored.
    sv->DetachInputHandlers();
    EXPECT_EQ(TraceOf(operations), (std::vector<std::string>{"SetMouseButtonHandler null", "SetMouseMoveHandler null",
                                                             "SetKeyHandler null", "SetCharHandler null"}));
    NQGL* driver = sv->m_renderer;
    EXPECT_EQ(driver->keyHandler, nullptr);
    EXPECT_EQ(sv->m_keyHandler, static_cast<NQGLKeyHandler>(OnKey));

    gl->hooks.ClearTrace();
    // Attaching hands the stored handlers and their data back to the driver, in the same order.
    sv->AttachInputHandlers();
    EXPECT_EQ(TraceOf(operations), (std::vector<std::string>{"SetMouseButtonHandler set", "SetMouseMoveHandler set",
                                                             "SetKeyHandler set", "SetCharHandler set"}));
    EXPECT_EQ(driver->charHandler, static_cast<NQGLCharHandler>(OnChar));
    EXPECT_EQ(driver->mouseButtonData, &received);
    EXPECT_EQ(driver->mouseMoveHandler, static_cast<NQGLMouseMoveHandler>(OnMouseMove));
    EXPECT_EQ(driver->keyData, &received);
}

TEST_F(EventTest, SingleThreadedTheEventStepPumpsTheDriverIntoTheHandlers)
{
    // One event of each kind is injected, and the handlers must receive them in this order.
    Inject(NQGLHEADLESS_KEY, 65);
    Inject(NQGLHEADLESS_CHAR, 97);
    Inject(NQGLHEADLESS_MOUSE_MOVE, 0, 3, 4);
    Inject(NQGLHEADLESS_MOUSE_BUTTON, 1);
    // With argument 0 the step runs the driver's ProcessEvents, pumps events and services
    // commands. It returns 1 as long as the driver has not been asked to quit.
    EXPECT_EQ(sv->ProcessEvents(0), 1);
    EXPECT_EQ(received.events, (std::vector<std::string>{"key 65 1", "char 97", "move 3 4", "button 1"}));
    EXPECT_EQ(TraceOf({"ProcessEvents", "PumpEvents", "ServiceCommands"}),
              (std::vector<std::string>{"ProcessEvents 0", "PumpEvents 0", "ServiceCommands"}));

    gl->hooks.RequestQuit();
    // After a quit request the step returns 0.
    EXPECT_EQ(sv->ProcessEvents(0), 0);
}

TEST_F(EventTest, MultithreadedTheEventStepOnlyAsksTheRenderer)
{
    // The main proxy's own ProcessEvents drains its queues; here the
    // renderer stands for it.
    static char proxy;
    // A non-null main proxy makes ProcessEvents take the multithreaded path. The pointer is
    // cleared at the end, before teardown.
    sv->m_mainproxy = reinterpret_cast<NQGL_Proxy*>(&proxy);
    Inject(NQGLHEADLESS_KEY, 66);
    // The step only passes its argument on to the renderer's ProcessEvents: nothing is pumped, no
    // commands are serviced and no handler is called.
    EXPECT_EQ(sv->ProcessEvents(2), 1);
    EXPECT_TRUE(received.events.empty());
    EXPECT_EQ(TraceOf({"ProcessEvents", "PumpEvents", "ServiceCommands"}), std::vector<std::string>{"ProcessEvents 2"});

    // The main thread's step pumps the window and replays.
    EXPECT_EQ(sv->ServiceRenderThread(3), 1);
    EXPECT_EQ(received.events, std::vector<std::string>{"key 66 1"});
    gl->hooks.RequestQuit();
    EXPECT_EQ(sv->ProcessEvents(0), 0);
    // After the quit request both steps return 0.
    EXPECT_EQ(sv->ServiceRenderThread(0), 0);
    sv->m_mainproxy = nullptr;
}

TEST_F(ListTest, WithoutARendererTheEventStepsGoOnAndTheQueriesSayNo)
{
    // With no renderer both steps return 1, so the main loop goes on.
    EXPECT_EQ(sv->ProcessEvents(0), 1);
    EXPECT_EQ(sv->ServiceRenderThread(0), 1);
    sv->DetachInputHandlers();  // nothing to do
    EXPECT_FALSE(sv->GetRendererCap7());
    float x = 7, y = 8;
    // Both queries return false and leave x and y as they were.
    EXPECT_FALSE(sv->ReturnZero(&x, &y));
    EXPECT_FALSE(sv->QueryOffset(&x, &y));
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
}

TEST_F(EventTest, TheExtentCapabilityIsTheRenderersState7)
{
    EXPECT_FALSE(sv->GetRendererCap7());
    // Setting the renderer's extent mode state makes the query return true.
    sv->m_renderer->SetState(NQGL_STATE_EXTENT_MODE, 1);
    EXPECT_TRUE(sv->GetRendererCap7());
}

} // namespace
