// Progressive meshes: level choice with its hysteresis, collapse and split,
// instances, in-place variants, the plain copy, the level-of-detail tables
// and the refusals of PMeshObject.
#include <cmath>

#include "meshfiletest.h"
#include "nq/supervisor/nqpmesh.h"

namespace {

using namespace gafwrite;
using meshfiletest::MeshFileTest;

// Fixture whose meshes are read through sv. Most tests run with no driver started; one test calls
// StartWithDriver itself so that buffer creation is traced.
class PMeshTest : public MeshFileTest {
protected:
    void SetUp() override
    {
        MeshFileTest::SetUp();
        StartWithoutDriver();
    }
    // The sample asteroid with `steps` refinements, as read (level 0).
    NQPMesh* Asteroid()
    {
        // Scans the sample meshes for the asteroid file and returns nullptr when it is absent,
        // which each test turns into a failed ASSERT_NE.
        for (const SampleFile& f : SampleMeshes())
            if (f.path == "gaf/asteroid_low.dfs")
                return ReadGAFProgressiveMesh("asteroid_low", f.bytes.data(), f.bytes.size(), sv.get());
        return nullptr;
    }
    // Copies the index array instead of pointing into it, so a snapshot taken at one level
    // survives later collapses and splits of the same primitive.
    static std::vector<uint16_t> Indices(const NQPrimitive* p)
    {
        const NQTriangleArray& t = p->data.trianglearray;
        return std::vector<uint16_t>(t.index, t.index + t.numindices);
    }
};

TEST_F(PMeshTest, SelectLevelMovesOnlyTwoLevelsOrMore)
{
    NQPMesh* pm = Asteroid();  // four levels
    ASSERT_NE(pm, nullptr);
    ASSERT_EQ(pm->LevelCount(), 4);
    // Thresholds 0.1 to 0.4 are set for levels 0 to 3. The case table then shows that a one-level
    // move is refused: 0 at 0.15 stays 0, and 2 at 0.35 stays 2. It also shows that the level
    // reached depends on the starting side: at 0.25 the mesh goes from 0 to 2 but from 4 to 1.
    const float thresholds[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    for (int i = 0; i < 4; ++i)
        (*pm->m_levels)[i]->threshold = thresholds[i];
    struct Case {
        int from;
        float x;
        int to;
    };
    const Case cases[] = {{0, 0.25f, 2}, {0, 0.15f, 0}, {4, 0.05f, 0}, {0, 5.0f, 4}, {2, 0.35f, 2}, {4, 0.25f, 1}};
    for (const Case& c : cases) {
        pm->SetLevel(c.from);
        pm->SelectLevel(c.x);
        EXPECT_EQ(pm->m_level, c.to) << c.from << " " << c.x;
    }
    // Out-of-range levels are clamped to 0..LevelCount(), so 9 becomes 4 and -3 becomes 0. The
    // return values 1 and 4 are pinned as they are.
    EXPECT_EQ(pm->SetLevel(9), 1);
    EXPECT_EQ(pm->m_level, 4);
    EXPECT_EQ(pm->SetLevel(-3), 4);
    EXPECT_EQ(pm->m_level, 0);
    ReleaseMesh(pm);
}

TEST_F(PMeshTest, CollapseThenSplitRestoresTheIndicesExactly)
{
    NQPMesh* pm = Asteroid();
    ASSERT_NE(pm, nullptr);
    NQPrimitive* p = pm->m_primitives[0];
    std::vector<std::vector<uint16_t>> seen;
    std::vector<int> counts;
    // The level runs from 0 up to LevelCount() inclusive, so five snapshots are taken for the four
    // levels, index 0 being the mesh as read.
    for (int level = 0; level <= pm->LevelCount(); ++level) {
        pm->SetLevel(level);
        seen.push_back(Indices(p));
        counts.push_back(p->count);
    }
    // Each of the four levels removes six indices, so the fully collapsed array is 24 shorter than
    // the one read.
    EXPECT_EQ(seen.back().size(), seen.front().size() - 4 * 6);
    // Walking back down applies the splits in reverse order. Each level must give back exactly the
    // indices, order included, and the count seen on the way up.
    for (int level = pm->LevelCount(); level >= 0; --level) {
        pm->SetLevel(level);
        EXPECT_EQ(Indices(p), seen[size_t(level)]) << level;
        EXPECT_EQ(p->count, counts[size_t(level)]);
    }
    ReleaseMesh(pm);
}

TEST_F(PMeshTest, InstancesOwnTheirIndicesAndShareTheRest)
{
    NQPMesh* pm = Asteroid();
    ASSERT_NE(pm, nullptr);
    auto* a = static_cast<NQPMesh*>(pm->Instance());
    auto* b = static_cast<NQPMesh*>(pm->Instance());
    // Making instances leaves the loaded mesh's refcount at 1. The instances share its level
    // table, vertex arrays and opaque entries, but each gets an index array of its own.
    EXPECT_EQ(pm->m_refcount, 1);
    EXPECT_EQ(a->m_instance, 1);
    EXPECT_EQ(a->m_levels, pm->m_levels);
    NQPrimitive* pa = a->m_primitives[0];
    NQPrimitive* pb = b->m_primitives[0];
    EXPECT_EQ(pa->data.trianglearray.vertex, pm->m_primitives[0]->data.trianglearray.vertex);
    EXPECT_NE(pa->data.trianglearray.index, pm->m_primitives[0]->data.trianglearray.index);
    EXPECT_EQ(a->m_opaque[0]->shared, pm->m_opaque[0]);
    // Collapsing instance a to level 4 takes 24 indices from a alone; b and the loaded mesh stay
    // at level 0 with equal indices.
    a->SetLevel(4);
    EXPECT_EQ(b->m_level, 0);
    EXPECT_EQ(Indices(pb), Indices(pm->m_primitives[0]));
    EXPECT_EQ(pa->data.trianglearray.numindices + 24, pb->data.trianglearray.numindices);
    ReleaseMesh(a);
    // The loaded mesh and the other instance are untouched.
    EXPECT_EQ(Indices(pb), Indices(pm->m_primitives[0]));
    ReleaseMesh(b);
    ReleaseMesh(pm);
}

TEST_F(PMeshTest, DeriveWorksInPlaceOnAnInstance)
{
    StartWithDriver();
    NQPMesh* pm = Asteroid();
    ASSERT_NE(pm, nullptr);
    NQMesh* instance = pm->Instance();
    // Derive on an instance returns the same object, makes it its own source and raises its
    // refcount to 2, hence the two releases below.
    NQMesh* derived = instance->Derive("red");
    EXPECT_EQ(derived, instance);
    EXPECT_EQ(instance->m_source, instance);
    EXPECT_EQ(instance->m_refcount, 2);
    // Clearing the trace first leaves only what CreateBuffers records; the instance creates
    // neither a vertex buffer nor an index buffer.
    gl->hooks.ClearTrace();
    instance->CreateBuffers();
    EXPECT_TRUE(TraceOf({"CreateVertexBuffer", "CreateIndexBuffer"}).empty());
    ReleaseMesh(instance);
    ReleaseMesh(instance);
    ReleaseMesh(pm);
}

TEST_F(PMeshTest, SplitsNeverWritePastTheBoundIndexArray)
{
    NQPMesh* pm = Asteroid();
    ASSERT_NE(pm, nullptr);
    // Going from level 1 back to 0 applies level 0's changes, which is where the out-of-range
    // triangle is planted.
    pm->SetLevel(1);
    // A level that would add a triangle beyond the array the primitive was
    // bound with.
    PMeshChange& c = (*pm->m_levels)[0]->changes[0];
    c.triangles.push_back({pm->m_capacity[0], 0, 1, 2});
    pm->m_primitives[0]->data.trianglearray.numindices = pm->m_capacity[0];
    // The death test runs in a child process, so the mesh here keeps its level 1 state and the
    // change and count can be restored afterwards.
    EXPECT_DEATH(pm->SetLevel(0), "");  // "(index+2)<capacity" on standard output
    c.triangles.pop_back();
    // With the count six below the capacity, the unmodified split to level 0 runs within the
    // bound.
    pm->m_primitives[0]->data.trianglearray.numindices = pm->m_capacity[0] - 6;
    pm->SetLevel(0);
    std::string why;
    EXPECT_TRUE(pm->CheckLevels(&why)) << why;
    // CheckLevels reports the same out-of-range triangle from the tables alone, without applying
    // any change.
    c.triangles.push_back({pm->m_capacity[0], 0, 1, 2});
    EXPECT_FALSE(pm->CheckLevels(&why));
    ReleaseMesh(pm);
}

TEST_F(PMeshTest, MakeStaticMeshMovesArraysAndHierarchy)
{
    NQPMesh* pm = Asteroid();
    ASSERT_NE(pm, nullptr);
    // The node is pushed onto pm's hierarchy; MakeStaticMesh moves it to the plain mesh and leaves
    // pm's hierarchy empty.
    auto* node = static_cast<NQMeshNode*>(NQMalloc(sizeof(NQMeshNode)));
    *node = NQMeshNode{NQStrDup("mount"), {}, {0, 0, 0, 1}, 1, nullptr};
    pm->m_hierarchy.push_back(node);
    const float* vertices = pm->m_primitives[0]->data.trianglearray.vertex;
    NQMesh* plain = pm->MakeStaticMesh(1000);
    EXPECT_EQ(plain->m_progressive, 0);
    EXPECT_TRUE(pm->m_hierarchy.empty());
    ASSERT_EQ(plain->m_hierarchy.size(), 1u);
    const NQPrimitive* p = plain->m_opaque.at(0)->primitive;
    // Vertex arrays are moved, not copied: the plain primitive has pm's pointer, and pm's pointer
    // is null.
    EXPECT_EQ(p->data.trianglearray.vertex, vertices);
    EXPECT_EQ(pm->m_primitives[0]->data.trianglearray.vertex, nullptr);
    EXPECT_STREQ(p->material->name, "asteroid_rock");
    ReleaseMesh(pm);
    // After pm is released, the material is still alive with a count of 1, held through the plain
    // mesh.
    EXPECT_EQ(p->material->refcount, 1);
    ReleaseMesh(plain);
}

TEST(PMeshTableTest, LevelOfDetailTables)
{
    // Index 19 is the neutral end, with factor 1 and exponent 0, and indices past it clamp to it.
    // The three exponents checked equal 3·(19−i)/19.
    EXPECT_FLOAT_EQ(PMeshSceneFactor(0), 1e8f);
    EXPECT_FLOAT_EQ(PMeshSceneFactor(18), 2.6366508f);
    EXPECT_EQ(PMeshSceneFactor(19), 1.0f);
    EXPECT_EQ(PMeshDistanceExponent(0), 3.0f);
    EXPECT_FLOAT_EQ(PMeshDistanceExponent(18), 0.15789473f);
    EXPECT_EQ(PMeshDistanceExponent(19), 0.0f);
    EXPECT_EQ(PMeshSceneFactor(40), 1.0f);  // clamped
    // Both client indices are 19, so the client's entries pick factor 1 and exponent 0.
    EXPECT_EQ(PMeshObject::ClientSceneIndex(), 19);
    EXPECT_EQ(PMeshObject::ClientDistanceIndex(), 19);
}

TEST(PMeshObjectTest, MaterialChangesAreRefused)
{
    // Both material calls end the process, each checked in its own death-test child.
    PMeshObject obj;
    // The messages go to standard output before the assertion.
    EXPECT_DEATH(obj.ApplySpec("red"), "");
    EXPECT_DEATH(obj.CloneWithSpec("red"), "");
}

} // namespace
