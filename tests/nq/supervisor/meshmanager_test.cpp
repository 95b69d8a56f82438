// The mesh manager's loading: reader choice, registration of every object
// of a file, level-of-detail lists, mesh objects with lower details and
// attached objects, nesting limits, names that leave the data directory,
// and the sample meshes of the data directory.
#include <unistd.h>

#include <algorithm>

#include "meshfiletest.h"
#include "meshtest.h"
#include "nq/supervisor/nqpmesh.h"

namespace {

using namespace gafwrite;
using meshfiletest::MeshFileTest;
using meshfiletest::Object;
using meshfiletest::Triangles;

// Runs the mesh manager's loading against files held in memory, with no render driver started and
// standard output captured for the whole test. Each test writes mesh files through WriteGaf, or
// level-of-detail lists as plain text, then calls GetMesh or LoadMeshObject. It then checks
// reference counts, level lists, attached children, per-request counts and log lines. AddObjects
// and AddObjectChain build the mesh files, and TreeSize and TreeDepth measure the attached-object
// trees the loader returns. The memory files, the log and helpers such as AddFile and AddText come
// from MeshFileTest.
class MeshManagerTest : public MeshFileTest {
protected:
    void SetUp() override
    {
        MeshFileTest::SetUp();
        StartWithoutDriver();
        // GoogleTest allows only one stdout capture at a time, so TearDown must end this capture
        // before the base tear-down, and before the next test starts one.
        testing::internal::CaptureStdout();
    }
    void TearDown() override
    {
        // Ends the capture opened in SetUp; the text is kept in stdoutText.
        stdoutText = testing::internal::GetCapturedStdout();
        MeshFileTest::TearDown();
    }
    // Each object gets one triangle primitive of three vertices and the given radius, and all of
    // them go into a single file.
    void AddObjects(const std::string& file, const std::vector<std::string>& names, float radius = 1)
    {
        GafFile f;
        for (const std::string& name : names)
            f.objects.push_back(Object(name, {Triangles(3, nullptr)}, radius));
        AddFile(file, WriteGaf(f));
    }
    // Objects "<prefix>0" ... "<prefix><n-1>" in one file, each attaching
    // the next `fanout` times (the last one nothing).
    void AddObjectChain(const std::string& file, const std::string& prefix, int n, int fanout)
    {
        GafFile f;
        for (int i = 0; i < n; ++i) {
            GafObject o = Object(prefix + std::to_string(i), {Triangles(3, nullptr)});
            // The i + 1 < n test leaves the last object without nodes. For example, n = 3 and
            // fanout = 2 gives c0 two nodes naming c1, c1 two naming c2, and c2 none: a tree of 1
            // + 2 + 4 = 7 objects if nothing cut it.
            for (int k = 0; i + 1 < n && k < fanout; ++k) {
                o.nodes.push_back(GafNode{});
                o.nodes.back().name = prefix + std::to_string(i + 1);
                // Integer 1 makes the node an attached object; the hierarchy test shows that a
                // node with 0 yields no child.
                o.nodes.back().integer = 1;
            }
            f.objects.push_back(o);
        }
        AddFile(file, WriteGaf(f));
    }
    std::string stdoutText;
};

TEST_F(MeshManagerTest, LoadingAFileRegistersEveryObject)
{
    // With no file and a name the table does not know, nothing is loaded and nothing is
    // registered.
    EXPECT_EQ(GetMesh(nullptr, "ghost", nullptr), nullptr);
    EXPECT_EQ(MeshCount(), 0u);
    // Asking for A loads the whole file, so B is registered as well, which MeshCount shows.
    AddObjects("gaf/pair.dfs", {"A", "B"});
    NQMesh* a = GetMesh("gaf/pair.dfs", "A", nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_refcount, 2);  // the table's and ours
    EXPECT_EQ(MeshCount(), 2u);
    // With the file gone, B can only come from the table: the file name given next is never
    // opened.
    rlRemoveMemoryFile("gaf/pair.dfs");
    NQMesh* b = GetMesh("gaf/elsewhere.dfs", "B", nullptr);
    ASSERT_NE(b, nullptr);
    ReleaseMesh(a);
    ReleaseMesh(b);
}

TEST_F(MeshManagerTest, AListGivesTheFirstMeshThatIsFound)
{
    AddObjects("gaf/rock.dfs", {"rock_low"});
    // Entries are three lines each: object name, file, then a threshold with scene/distance
    // details. The first entry's file does not exist, so the second, written with CRLF endings,
    // gives the mesh. The object name passed to GetMesh plays no part here.
    AddText("gaf/rock.lod", "rock\ngaf/missing.dfs\n1 0/0\nrock_low\r\ngaf/rock.dfs\r\n0.1 0/0\r\n");
    NQMesh* m = GetMesh("gaf/rock.lod", "anything", nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->m_refcount, 2);  // one for us, one for the table: no extra
    ReleaseMesh(m);
    // A list file that does not exist yields null rather than an empty result.
    EXPECT_EQ(GetMesh("gaf/none.lod", "rock", nullptr), nullptr);
}

TEST_F(MeshManagerTest, ListObjectsTakeEveryLevelWithItsDetails)
{
    AddObjects("gaf/a.dfs", {"near"}, 4);
    AddObjects("gaf/b.dfs", {"far"}, 2);
    // Three entries: 'near' and 'far' are found, and 'lost' names a missing file. The last entry
    // has a threshold but no details, which leaves both details at 0.
    AddText("gaf/ab.lod", "near\ngaf/a.dfs\n0.5 2/3\nlost\ngaf/c.dfs\n0.3 1/1\nfar\ngaf/b.dfs\n0.25\n");
    NQMeshObject* obj = LoadMeshObject("thing", "gaf/ab.lod", 0);
    ASSERT_NE(obj, nullptr);
    EXPECT_STREQ(obj->m_name, "thing");
    ASSERT_EQ(obj->m_levels.size(), 2u);
    EXPECT_EQ(obj->m_levels[0].threshold, 0.5f);
    EXPECT_EQ(obj->m_levels[0].sceneDetail, 2);
    EXPECT_EQ(obj->m_levels[0].distanceDetail, 3);
    EXPECT_EQ(obj->m_levels[1].threshold, 0.25f);
    EXPECT_EQ(obj->m_levels[1].sceneDetail, 0);
    EXPECT_EQ(obj->m_levels[1].distanceDetail, 0);
    // 4 is the radius of 'near'; 'far' has radius 2.
    EXPECT_EQ(obj->m_radius, 4.0f);
    // A missing entry is dropped with a Notice naming the object, its file and the list, and the
    // remaining levels close up.
    EXPECT_TRUE(log.Contains("Notice: 'lost' in 'gaf/c.dfs' referenced by 'gaf/ab.lod' not found.\n"));
    delete obj;

    log.Clear();
    // Neither entry can be found, yet an object is still returned: it has no levels and one Notice
    // per lost entry.
    AddText("gaf/none.lod", "x\ngaf/x.dfs\n1\ny\ngaf/y.dfs\n1\n");
    obj = LoadMeshObject("none", "gaf/none.lod", 0);
    ASSERT_NE(obj, nullptr);
    EXPECT_TRUE(obj->m_levels.empty());
    EXPECT_EQ(log.Count("Notice: "), 2);
    delete obj;
}

TEST_F(MeshManagerTest, AListWhoseFirstMeshIsProgressiveGivesAPMeshObject)
{
    auto* pm = new NQPMesh;
    pm->m_radius = 3;
    // Registered by name only: no gaf/rock.dfs exists, so the list entry is satisfied from the
    // table.
    AddNamedMesh(pm, "rock");
    AddText("gaf/rock.lod", "rock\ngaf/rock.dfs\n1 0/0\n");
    NQMeshObject* obj = LoadMeshObject("rock", "gaf/rock.lod", 0);
    ASSERT_NE(dynamic_cast<PMeshObject*>(obj), nullptr);
    ASSERT_EQ(obj->m_levels.size(), 1u);
    EXPECT_NE(obj->m_levels[0].mesh, pm);  // an instance of its own
    // The level holds its own progressive-mesh instance, numbered 1, rather than the registered
    // mesh.
    EXPECT_EQ(static_cast<NQPMesh*>(obj->m_levels[0].mesh)->m_instance, 1);
    EXPECT_EQ(static_cast<PMeshObject*>(obj)->m_pmesh, nullptr);  // until cloned
    // Cloning fills m_pmesh of the clone with the clone's own first-level mesh.
    NQObject* clone = obj->Clone();
    EXPECT_EQ(static_cast<PMeshObject*>(clone)->m_pmesh, static_cast<PMeshObject*>(clone)->m_levels[0].mesh);
    delete clone;
    delete obj;
}

TEST_F(MeshManagerTest, LowerDetailsComeFromTheirOwnFiles)
{
    AddObjects("gaf/ship.dfs", {"hull"});
    AddObjects("gaf/ship_lod1.dfs", {"hull_lod1"});
    AddObjects("gaf/ship_lod2.dfs", {"hull_lod2"});
    // With 3 levels the lower details come from ship_lod1.dfs and ship_lod2.dfs, with objects
    // hull_lod1 and hull_lod2. The middle level gets threshold -1 and the last gets 0.02.
    NQMeshObject* obj = LoadMeshObject("hull", "gaf/ship.dfs", 3);
    ASSERT_EQ(obj->m_levels.size(), 3u);
    EXPECT_EQ(obj->m_levels[1].threshold, -1.0f);
    EXPECT_EQ(obj->m_levels[2].threshold, 0.02f);
    delete obj;
    // With 2 levels only hull_lod1 is added, and as the last level it takes 0.02.
    obj = LoadMeshObject("hull", "gaf/ship.dfs", 2);
    ASSERT_EQ(obj->m_levels.size(), 2u);
    EXPECT_EQ(obj->m_levels[1].threshold, 0.02f);
    delete obj;
    // Without a dot no lower detail is asked for.
    AddObjects("gaf/plain", {"hull"});
    // Takes a reference to the 'hull' loaded from ship.dfs above, so it stays alive after its name
    // is removed.
    NQMesh* first = GetMesh(nullptr, "hull", nullptr);
    RemoveNamedMesh("hull");  // forgets the name, keeps the table's reference
    // Because the name is gone, 'hull' is read again from gaf/plain and not taken from the table.
    obj = LoadMeshObject("hull", "gaf/plain", 3);
    EXPECT_EQ(obj->m_levels.size(), 1u);
    delete obj;
    // Two releases: one for the reference taken above, and one for the table's reference that
    // RemoveNamedMesh left behind.
    ReleaseMesh(first);
    ReleaseMesh(first);
    // A null file gives no object.
    EXPECT_EQ(LoadMeshObject("hull", nullptr, 0), nullptr);
}

TEST_F(MeshManagerTest, AttachedObjectsFollowTheHierarchy)
{
    GafFile f;
    GafObject base = Object("base", {Triangles(3, nullptr)});
    // Both nodes sit at (1, 2, 3). Only 'turret' has integer 1, so 'light' must not become a
    // child.
    for (auto [name, integer] : {std::pair{"turret", 1}, std::pair{"light", 0}}) {
        GafNode n;
        n.name = name;
        n.integer = integer;
        n.position = {1, 2, 3};
        base.nodes.push_back(n);
    }
    f.objects = {base, Object("turret", {Triangles(3, nullptr)})};
    AddFile("gaf/base.dfs", WriteGaf(f));
    NQMeshObject* obj = LoadMeshObject("base", "gaf/base.dfs", 0);
    ASSERT_NE(obj->m_firstchild, nullptr);
    EXPECT_EQ(obj->m_firstchild->m_nextsibling, nullptr);
    EXPECT_STREQ(obj->m_firstchild->m_name, "turret");
    // The child takes its position from the node.
    EXPECT_EQ(obj->m_firstchild->m_position.y, 2.0f);
    delete obj;
}

// Objects in a tree, the root included.
int TreeSize(const NQ3DObject* o)
{
    // Counts the root as well, so a lone object gives 1.
    int n = 1;
    for (const NQ3DObject* c = o->m_firstchild; c; c = c->m_nextsibling)
        n += TreeSize(c);
    return n;
}

int TreeDepth(const NQ3DObject* o)
{
    // A lone object has depth 0, and a chain d0 → d1 → d2 has depth 2.
    int deepest = 0;
    for (const NQ3DObject* c = o->m_firstchild; c; c = c->m_nextsibling)
        deepest = std::max(deepest, 1 + TreeDepth(c));
    return deepest;
}

// A list that names itself six times, two lists that name each other and
// an object that attaches itself six times are cut where the cycle closes:
// each file is opened once and each object built once.
TEST_F(MeshManagerTest, CyclesAreCutWhereTheyClose)
{
    AddObjects("gaf/rock.dfs", {"rock"});
    std::string self;
    for (int i = 0; i < 6; ++i)
        self += "self\ngaf/self.lod\n1 0/0\n";
    // The six self-references come before the 'rock' entry, so cutting each of them still lets the
    // list reach rock.dfs.
    AddText("gaf/self.lod", self + "rock\ngaf/rock.dfs\n1 0/0\n");
    AddText("gaf/a.lod", "b\ngaf/b.lod\n1 0/0\n");
    AddText("gaf/b.lod", "a\ngaf/a.lod\n1 0/0\n");
    struct Case {
        const char* list;
        int files;    // lists and mesh files opened by GetMesh
        bool found;   // the list still yields the mesh it names
    };
    // self.lod opens itself and rock.dfs, and a.lod opens itself and b.lod, so at most two files
    // each. Only the self list ends in a real mesh.
    const Case cases[] = {{"gaf/self.lod", 2, true}, {"gaf/a.lod", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        log.Clear();
        NQMesh* m = GetMesh(c.list, "x", nullptr);
        EXPECT_EQ(m != nullptr, c.found);
        ReleaseMesh(m);
        EXPECT_LE(LastMeshRequestCounts().files, c.files);
        // The cycle is reported in the log and not followed.
        EXPECT_TRUE(log.Contains("names itself through its own contents")) << log.Joined();
        NQMeshObject* obj = LoadMeshObject("x", c.list, 0);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(obj->m_levels.size(), c.found ? 1u : 0u);
        EXPECT_LE(LastMeshRequestCounts().files, c.files);
        // A request builds one mesh object, however many times its list names itself.
        EXPECT_EQ(LastMeshRequestCounts().objects, 1);
        delete obj;
    }

    GafFile f;
    GafObject loop = Object("loop", {Triangles(3, nullptr)});
    for (int i = 0; i < 6; ++i) {
        loop.nodes.push_back(GafNode{});
        loop.nodes.back().name = "loop";
        loop.nodes.back().integer = 1;
    }
    f.objects = {loop};
    AddFile("gaf/loop.dfs", WriteGaf(f));
    NQMeshObject* obj = LoadMeshObject("loop", "gaf/loop.dfs", 0);
    ASSERT_NE(obj, nullptr);
    // Each of the six self-attachments is cut, so only the root remains.
    EXPECT_EQ(TreeSize(obj), 1);
    EXPECT_EQ(LastMeshRequestCounts().objects, 1);
    EXPECT_TRUE(log.Contains("Error: attached object 'loop' names itself through its own contents"));
    delete obj;
}

// Without a cycle, files and objects that name the next one six times
// would still multiply: one request stops at its limit, and the next
// request has a fresh one.
TEST_F(MeshManagerTest, OneRequestOpensAndBuildsAtMostItsLimit)
{
    // l0 to l8 each name the next list six times, and l9 does not exist. Without a per-request
    // limit, the opens would grow as a power of six.
    for (int i = 0; i < 9; ++i) {
        std::string list;
        for (int k = 0; k < 6; ++k)
            list += "m\ngaf/l" + std::to_string(i + 1) + ".lod\n1 0/0\n";
        AddText("gaf/l" + std::to_string(i) + ".lod", list);
    }
    EXPECT_EQ(GetMesh("gaf/l0.lod", "x", nullptr), nullptr);
    EXPECT_EQ(LastMeshRequestCounts().files, kMeshRequestLimit);
    // The limit is logged once for the request that hit it.
    EXPECT_EQ(log.Count("reached its limit"), 1);

    // A chain of nine objects, each attaching the next six times.
    AddObjectChain("gaf/chain.dfs", "c", 9, 6);
    NQMeshObject* obj = LoadMeshObject("c0", "gaf/chain.dfs", 0);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(LastMeshRequestCounts().objects, kMeshRequestLimit);
    EXPECT_EQ(TreeSize(obj), kMeshRequestLimit);
    // This request hit the limit again, from a fresh count of its own, so a second limit line
    // joins the first.
    EXPECT_EQ(log.Count("reached its limit"), 2);
    delete obj;
}

// A chain of distinct attached objects and of distinct lists stops at the
// nesting limit.
TEST_F(MeshManagerTest, NestingIsLimited)
{
    // A chain of twelve objects, each attaching the next once.
    AddObjectChain("gaf/deep.dfs", "d", 12, 1);
    NQMeshObject* obj = LoadMeshObject("d0", "gaf/deep.dfs", 0);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(TreeDepth(obj), kMeshNestingLimit - 1);
    // d8 is the first object refused, so the deepest child kept is d7.
    EXPECT_TRUE(log.Contains("Error: attached object 'd8' of 'gaf/deep.dfs' is nested too deeply.\n"));
    delete obj;

    for (int i = 0; i < 12; ++i)
        AddText("gaf/n" + std::to_string(i) + ".lod", "m\ngaf/n" + std::to_string(i + 1) + ".lod\n1 0/0\n");
    EXPECT_EQ(GetMesh("gaf/n0.lod", "x", nullptr), nullptr);
    EXPECT_TRUE(log.Contains("Error: level-of-detail list 'gaf/n8.lod' is nested too deeply.\n")) << log.Joined();
}

TEST_F(MeshManagerTest, NamesThatLeaveTheDataDirectoryAreRefused)
{
    // One entry climbs out with '..' and one uses an absolute path. Both are refused with an Error
    // and nothing is found.
    AddText("gaf/escape.lod", "passwd\n../../etc/passwd.dfs\n1 0/0\nroot\n/etc/root.dfs\n1 0/0\n");
    EXPECT_EQ(GetMesh("gaf/escape.lod", "x", nullptr), nullptr);
    EXPECT_TRUE(log.Contains("Error: mesh file name '../../etc/passwd.dfs' in 'gaf/escape.lod' leaves the data"));
    EXPECT_TRUE(log.Contains("'/etc/root.dfs'"));
    // A top-level request with an absolute file name also yields null.
    EXPECT_EQ(GetMesh("/tmp/x.dfs", "x", nullptr), nullptr);
}

TEST_F(MeshManagerTest, DuplicateNamesKeepTheFirstMesh)
{
    // The mesh the table refuses is kept here, so the test can free it.
    static NQMesh* refused = nullptr;
    // The lambda is captureless so it can be passed to GetMesh, which is why refused is static. It
    // is called for each mesh read from a file. When the name is already known it releases the
    // probe's reference and keeps the new mesh in refused, then registers the mesh anyway, which
    // produces the warning.
    auto registerOrKeep = [](NQMesh* mesh, const char* name) {
        NQMesh* known = GetMesh(nullptr, name, nullptr);
        if (known) {
            ReleaseMesh(known);
            refused = mesh;
        }
        AddNamedMesh(mesh, name);
    };
    AddObjects("gaf/one.dfs", {"same"});
    // two.dfs repeats 'same', so loading 'other' from it reads a second 'same'.
    AddObjects("gaf/two.dfs", {"same", "other"});
    NQMesh* first = GetMesh("gaf/one.dfs", "same", registerOrKeep);
    NQMesh* other = GetMesh("gaf/two.dfs", "other", registerOrKeep);
    EXPECT_TRUE(log.Contains("Warning: Loading duplicate mesh 'same'. This will leak memory.\n"));
    NQMesh* again = GetMesh(nullptr, "same", nullptr);
    // The table keeps the first 'same'; the duplicate is not registered.
    EXPECT_EQ(again, first);
    ASSERT_NE(refused, nullptr);
    EXPECT_NE(refused, first);
    // first and again are the same mesh, holding two references, so both are released.
    for (NQMesh* m : {first, other, again, refused})
        ReleaseMesh(m);
}

// The sample meshes of the data directory load through the mesh manager.
TEST_F(MeshManagerTest, SampleMeshesLoad)
{
    for (const SampleFile& file : SampleMeshes())
        AddFile(file.path, file.bytes);
    NQMeshObject* ship = LoadMeshObject("ship", "gaf/ship.dfs", 3);
    ASSERT_EQ(ship->m_levels.size(), 3u);
    EXPECT_GT(ship->m_radius, 4.0f);
    EXPECT_EQ(ship->m_levels[0].mesh->m_hierarchy.size(), 3u);
    NQMeshObject* station = LoadMeshObject("station", "gaf/station.dfs", 0);
    int children = 0;
    for (NQ3DObject* c = station->m_firstchild; c; c = c->m_nextsibling)
        ++children;
    EXPECT_EQ(children, 2);
    NQMeshObject* missile = LoadMeshObject("missile", "gaf/missile.gaf", 0);
    ASSERT_EQ(missile->m_levels.size(), 1u);
    EXPECT_EQ(missile->m_levels[0].mesh->m_opaque.size(), 2u);
    NQMeshObject* asteroid = LoadMeshObject("asteroid", "gaf/asteroid.lod", 0);
    ASSERT_EQ(asteroid->m_levels.size(), 2u);
    // 8 + 2 * 24 triangles give 3 * 56 = 168 indices; taking 6 for each of the 4 collapsed
    // refinements leaves 144.
    const NQPrimitive* rock = asteroid->m_levels[0].mesh->m_opaque.at(0)->primitive;
    // 24 refinements of 8 triangles; detail 1000 leaves 4 levels collapsed.
    EXPECT_EQ(rock->data.trianglearray.numindices, 3 * (8 + 2 * 24) - 4 * 6);
    EXPECT_FALSE(log.Contains("Error")) << log.Joined();
    for (NQMeshObject* o : {ship, station, missile, asteroid})
        delete o;
}

// The same meshes as the build packed them into the sample archive.
TEST_F(MeshManagerTest, SampleArchiveMeshesLoad)
{
    std::string archive = std::string(NQ_BINARY_DIR) + "/data/media.rlb";
    // Without the built archive the test is skipped rather than failed.
    if (access(archive.c_str(), R_OK) != 0)
        GTEST_SKIP() << "the sample archive is not built";
    ASSERT_EQ(rlOpenLibrary(archive.c_str()), RL_LIBRARY_OPENED);
    const std::pair<const char*, const char*> objects[] = {
        {"ship", "gaf/ship.dfs"}, {"station", "gaf/station.dfs"}, {"missile", "gaf/missile.gaf"},
        {"asteroid", "gaf/asteroid.lod"}};
    for (const auto& [name, file] : objects) {
        // Every sample is asked for with three levels, including the .gaf file and the .lod list.
        NQMeshObject* obj = LoadMeshObject(name, file, 3);
        ASSERT_NE(obj, nullptr) << file;
        EXPECT_FALSE(obj->m_levels.empty()) << file;
        EXPECT_GT(obj->m_radius, 0.0f) << file;
        delete obj;
    }
    EXPECT_FALSE(log.Contains("Error")) << log.Joined();
    // Closes the archive so later tests see only memory files.
    rlCloseAll();
}

// ApplySpec on a registered object gives its pairs back at once: they name
// bindings of the meshes it releases.
TEST_F(MeshManagerTest, ApplySpecUnregistersTheOldLevel)
{
    meshtest::PairHooks hooks;
    AddObjects("gaf/box.dfs", {"box"});
    NQMeshObject* obj = LoadMeshObject("box", "gaf/box.dfs", 0);
    // The overlay post stays on until after ApplySpec and is removed before the object is deleted.
    obj->AddPost(NQPOST_OVERLAY);
    // Registering the first level's primitives makes one pair, as the hooks show.
    obj->RegisterPrimitives(obj->m_levels[0].mesh);
    obj->m_currentlevel = obj->m_levels[0].mesh;
    ASSERT_EQ(hooks.live.size(), 1u);
    obj->ApplySpec("blue");
    // ApplySpec removed the pair for the released level and cleared the current level.
    EXPECT_TRUE(hooks.live.empty());
    EXPECT_EQ(obj->m_currentlevel, nullptr);
    obj->RemovePost(NQPOST_OVERLAY);
    delete obj;
}

} // namespace
