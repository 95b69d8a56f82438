// Primitives and meshes: the arrays of each kind, driver buffers of both
// layouts checked byte for byte against buffers the test fills itself,
// release, and material variants.
#include <cstring>

#include "meshtest.h"
#include "nq/kernel/nqmalloc.h"
#include "nqobjecttest.h"

namespace {

using meshtest::MeshOf;
using meshtest::Triangles;
using scenetest::SceneTest;

TEST(PrimitiveTest, ArraysByKind)
{
    // Each case names which arrays NewPrimitive must allocate for a kind word when the optional
    // arrays are asked for or not.
    struct Case {
        int kindWord;
        bool optional;
        bool position, colour, texcoord, normal, index;
    };
    const Case cases[] = {
        {0x8002, false, true, false, false, false, false},
        {3, true, true, true, false, false, false},
        {1, true, true, false, false, false, false},
        {5, false, true, false, true, false, false},
        {5, true, true, false, true, true, false},
        {6, true, true, false, true, true, true},
        {0x2007, false, true, false, true, false, true},
        {8, true, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        // The 200 becomes count; the 30 becomes numindices only for the kinds with an index array.
        NQPrimitive* p = NewPrimitive(c.kindWord, 200, 30, c.optional);
        SCOPED_TRACE(c.kindWord);
        // The kind field keeps the whole word, high bits such as 0x8000 and 0x2000 included.
        EXPECT_EQ(p->kind, uint32_t(c.kindWord));
        EXPECT_EQ(p->count, 200);
        EXPECT_EQ(p->material, nullptr);
        EXPECT_EQ(p->data.linearray.position != nullptr, c.position);
        if (p->Kind() <= 3) {
            EXPECT_EQ(p->data.linearray.colour != nullptr, c.colour);
        } else if (p->Kind() == 1) {
            EXPECT_EQ(p->data.texturedpoint.defaultsize, 1.0f);
        } else if (p->Kind() >= 4 && p->Kind() <= 7) {
            EXPECT_EQ(p->data.strip.colour, nullptr);
            EXPECT_EQ(p->data.strip.texcoord != nullptr, c.texcoord);
            EXPECT_EQ(p->data.strip.normal != nullptr, c.normal);
        }
        if (c.index) {
            EXPECT_EQ(p->data.trianglearray.numindices, 30);
        }
        // FreeData releases the arrays and zeroes count and position, but not the primitive
        // itself, which NQFree then releases.
        NQPrimitive::FreeData(p);
        EXPECT_EQ(p->count, 0);
        EXPECT_EQ(p->data.linearray.position, nullptr);
        NQFree(p);
    }
}

TEST(PrimitiveTest, UnknownKindIsReportedAndFreesNothing)
{
    // Kind 9 has no array layout: FreeData prints exactly one line naming it, yet still sets count
    // to 0.
    NQPrimitive* p = NewPrimitive(9, 4, 0, true);
    testing::internal::CaptureStdout();
    NQPrimitive::FreeData(p);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "NQPrimitive::FreeData: Unknown primitive 9\n");
    EXPECT_EQ(p->count, 0);
    NQFree(p);
}

class MeshTest : public SceneTest {
protected:
    // Clearing the meshes after each test keeps one test's registered meshes out of the next.
    void TearDown() override { ClearMeshes(); }

    // The "#checksum" of the vertex buffer in the last DrawBuffers line.
    std::string LastVertexSum()
    {
        // The checksum is the '#' and the eight characters after it. An empty string means no
        // DrawBuffers was traced, or its line had no checksum.
        std::vector<std::string> draws = TraceOf({"DrawBuffers"});
        if (draws.empty())
            return "";
        const std::string& line = draws.back();
        size_t hash = line.find('#');
        return hash == std::string::npos ? "" : line.substr(hash, 9);
    }

    // The checksum the driver shows for a vertex buffer the test fills with
    // the expected interleaved layout.
    std::string ExpectedSum(const NQPrimitive* p, int stride, int format, bool twoSets)
    {
        // The test builds its own vertex buffer with the layout the mesh should use: per vertex 3
        // position, 3 normal and 2 texcoord floats (32 bytes), plus with two sets 2 floats of the
        // second set (40 bytes). The second set lies after the first in the array, so with count 3
        // vertex 1 reads it from texcoord+8.
        NQGL* r = sv->m_renderer;
        NQGLVB* vb = r->CreateVertexBuffer(p->count, stride, format, 0);
        void* data = nullptr;
        EXPECT_EQ(vb->BeginUpdate(0, p->count * stride, &data, 0), 1);
        auto* out = static_cast<float*>(data);
        const NQTriangleArray& t = p->data.trianglearray;
        for (int i = 0; i < p->count; ++i) {
            const float* parts[4] = {t.vertex + 3 * i, t.normal + 3 * i, t.texcoord + 2 * i,
                                     t.texcoord + 2 * (p->count + i)};
            const int sizes[4] = {3, 3, 2, 2};
            for (int k = 0; k < (twoSets ? 4 : 3); ++k)
                for (int j = 0; j < sizes[k]; ++j)
                    *out++ = parts[k][j];
        }
        vb->EndUpdate();
        // Drawing the hand-filled buffer without an index buffer lets the driver show the checksum
        // to compare against.
        r->DrawBuffers(vb, nullptr, const_cast<NQPrimitive*>(p), 1);
        std::string sum = LastVertexSum();
        r->DeleteVertexBuffer(vb);
        return sum;
    }
};

TEST_F(MeshTest, BindingsGoToTheListTheirMaterialChooses)
{
    StartWithoutDriver();
    // The "+glass" material lands in m_second, the other two in m_opaque. The refcount of 2 means
    // two releases are needed before the materials go back.
    NQMesh* mesh = MeshOf(sv.get(), {"a", "+glass", "b"}, 2);
    ASSERT_EQ(mesh->m_opaque.size(), 2u);
    ASSERT_EQ(mesh->m_second.size(), 1u);
    EXPECT_STREQ(mesh->m_second[0]->primitive->material->name, "+glass");
    EXPECT_EQ(mesh->Instance(), mesh);
    EXPECT_EQ(mesh->m_refcount, 2);
    ReleaseMesh(mesh);
    EXPECT_EQ(sv->m_materials.size(), 3u);
    ReleaseMesh(mesh);  // the mesh gives its materials back
    EXPECT_TRUE(sv->m_materials.empty());
}

TEST_F(MeshTest, BuffersInBothLayouts)
{
    StartWithDriver();
    struct Case {
        int kindWord;
        int stride;
        int format;
    };
    // The strides 32 and 40 match the layouts ExpectedSum writes for one and two texcoord sets.
    for (const Case& c : {Case{NQPRIM_TRIANGLES, 32, 274}, Case{NQPRIM_TRIANGLES | NQPRIM_TWO_TEXCOORD_SETS, 40, 530}}) {
        SCOPED_TRACE(c.format);
        NQMesh* mesh = MeshOf(sv.get(), {"m"}, 1, c.kindWord);
        gl->hooks.ClearTrace();
        mesh->CreateBuffers();
        char vbLine[64];
        // %#x writes the format with a 0x prefix to match the trace; rfind(..., 0) == 0 is a
        // prefix test.
        snprintf(vbLine, sizeof vbLine, "CreateVertexBuffer 3 %d %#x 0", c.stride, c.format);
        std::vector<std::string> created = TraceOf({"CreateVertexBuffer", "CreateIndexBuffer"});
        ASSERT_EQ(created.size(), 2u);
        EXPECT_EQ(created[0].rfind(vbLine, 0), 0u) << created[0];
        EXPECT_EQ(created[1].rfind("CreateIndexBuffer 6 2 0", 0), 0u) << created[1];

        NQOPrimitive* binding = mesh->m_opaque[0];
        ASSERT_NE(binding->vertexbuffer, nullptr);
        ASSERT_NE(binding->indexbuffer, nullptr);
        // Equal checksums show that the mesh's buffer holds the same bytes as the one the test
        // filled.
        mesh->Draw(sv->m_renderer, 0);
        std::string drawn = LastVertexSum();
        EXPECT_EQ(drawn, ExpectedSum(binding->primitive, c.stride, c.format, c.stride == 40));

        gl->hooks.ClearTrace();
        // Release deletes one buffer of each kind and nulls the binding's pointers, so nothing
        // later reuses a deleted buffer.
        mesh->ReleaseBuffers();
        EXPECT_EQ(TraceOf({"DeleteVertexBuffer"}).size(), 1u);
        EXPECT_EQ(TraceOf({"DeleteIndexBuffer"}).size(), 1u);
        EXPECT_EQ(binding->vertexbuffer, nullptr);
        EXPECT_EQ(binding->indexbuffer, nullptr);
        ReleaseMesh(mesh);
    }
}

TEST_F(MeshTest, PrimitivesWithoutNormalsAreDrawnFromTheirArrays)
{
    StartWithDriver();
    // The false builds the primitive without normals; CreateBuffers then makes no buffers, and
    // Draw passes the arrays with null buffers.
    NQMesh* mesh = MeshOf(sv.get(), {"m"}, 1, NQPRIM_TRIANGLES, false);
    gl->hooks.ClearTrace();
    mesh->CreateBuffers();
    EXPECT_TRUE(TraceOf({"CreateVertexBuffer", "CreateIndexBuffer"}).empty());
    mesh->Draw(sv->m_renderer, 0);
    std::vector<std::string> draws = TraceOf({"DrawPrimitive", "DrawBuffers"});
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].rfind("DrawBuffers null null 0x6 3 1", 0), 0u) << draws[0];
    ReleaseMesh(mesh);
}

TEST_F(MeshTest, VertexBufferThatCannotBeFilledStillGetsItsIndexBuffer)
{
    StartWithDriver();
    NQMesh* mesh = MeshOf(sv.get(), {"m"}, 1);
    // With the hook failing buffer updates, the vertex buffer keeps its handle unfilled, and the
    // index buffer is still created and filled.
    gl->hooks.FailBufferUpdates(1);
    gl->hooks.ClearTrace();
    mesh->CreateBuffers();

    NQOPrimitive* binding = mesh->m_opaque[0];
    EXPECT_NE(binding->vertexbuffer, nullptr);
    EXPECT_NE(binding->indexbuffer, nullptr);
    EXPECT_EQ(TraceOf({"CreateIndexBuffer"}).size(), 1u);
    // Only the index buffer was filled.
    EXPECT_EQ(TraceOf({"EndUpdate"}).size(), 1u);
    mesh->ReleaseBuffers();
    ReleaseMesh(mesh);
}

TEST_F(MeshTest, ProgressiveMeshesGetNoIndexBuffer)
{
    StartWithDriver();
    NQMesh* mesh = MeshOf(sv.get(), {"m"}, 1);
    // A progressive mesh gets its vertex buffer but no index buffer.
    mesh->m_progressive = 1;
    gl->hooks.ClearTrace();
    mesh->CreateBuffers();
    EXPECT_EQ(TraceOf({"CreateVertexBuffer"}).size(), 1u);
    EXPECT_TRUE(TraceOf({"CreateIndexBuffer"}).empty());
    ReleaseMesh(mesh);
}

TEST_F(MeshTest, DriverSwitchDropsAndRebuildsEveryRegisteredMesh)
{
    StartWithDriver();
    // Mesh "two" has two materials and so two bindings, giving three vertex buffers in all for the
    // release hook to delete.
    AddNamedMesh(MeshOf(sv.get(), {"a"}, 1), "one");
    AddNamedMesh(MeshOf(sv.get(), {"b", "+c"}, 1), "two");
    CreateAllMeshBuffers();
    EXPECT_EQ(TraceOf({"CreateVertexBuffer"}).size(), 3u);
    gl->hooks.ClearTrace();
    GetSupervisorHooks()->ReleaseMeshBuffers();
    EXPECT_EQ(TraceOf({"DeleteVertexBuffer"}).size(), 3u);

    RecordingLog dup;
    ScopedGameLog scoped(&dup);
    NQMesh* extra = MeshOf(sv.get(), {"d"}, 1);
    // A second mesh under an existing name logs the warning and does not raise the count. The test
    // releases that mesh itself.
    AddNamedMesh(extra, "one");
    EXPECT_TRUE(dup.Contains("Warning: Loading duplicate mesh 'one'. This will leak memory.\n"));
    EXPECT_EQ(MeshCount(), 2u);
    ReleaseMesh(extra);
}

TEST(MaterialSpecTest, SuffixAndPairs)
{
    struct Case {
        const char* spec;
        const char* suffix;
        std::vector<std::pair<std::string, std::string>> pairs;
    };
    // The suffix is the text before ';'; after it come Name="value" pairs split by commas. A pair
    // without a closing quote or value is dropped, and text before a quote that holds no '=' is
    // skipped.
    const Case cases[] = {
        {"blue", "blue", {}},
        {"red;Texture=\"hull_red.png\"", "red", {{"Texture", "hull_red.png"}}},
        {"red;A=\"1\",B=\"two\"", "red", {{"A", "1"}, {"B", "two"}}},
        {"x;A=\"1\"", "x", {{"A", "1"}}},
        {"x;noequals\"A=\"1\"", "x", {{"A", "1"}}},
        {"x;A=\"unclosed", "x", {}},
        {"x;A=", "x", {}},
        {"", "", {}},
    };
    for (const Case& c : cases) {
        NQMaterialSpec parsed = ParseMaterialSpec(c.spec);
        EXPECT_EQ(parsed.suffix, c.suffix) << c.spec;
        EXPECT_EQ(parsed.pairs, c.pairs) << c.spec;
    }
    EXPECT_EQ(ParseMaterialSpec(nullptr).suffix, "");
}

TEST_F(MeshTest, VariantsAreSharedAndDrawWithTheirSourceBuffers)
{
    StartWithDriver();
    NQMesh* mesh = MeshOf(sv.get(), {"a", "+b"}, 3);
    mesh->CreateBuffers();
    // A variant shares each binding of its source and draws from the source's buffers through
    // BufferSource.
    NQMesh* red = mesh->Derive("red");
    ASSERT_NE(red, mesh);
    EXPECT_EQ(red->m_source, mesh);
    EXPECT_EQ(red->m_refcount, 2);
    EXPECT_EQ(red->m_radius, 3);
    ASSERT_EQ(red->m_opaque.size(), 1u);
    ASSERT_EQ(red->m_second.size(), 1u);
    EXPECT_EQ(red->m_opaque[0]->shared, mesh->m_opaque[0]);
    EXPECT_EQ(red->m_opaque[0]->BufferSource()->vertexbuffer, mesh->m_opaque[0]->vertexbuffer);
    // Deriving the same name again returns the existing variant and adds one reference.
    EXPECT_EQ(mesh->Derive("red"), red);
    EXPECT_EQ(red->m_refcount, 3);
    // A variant of a variant is named after the base mesh.
    EXPECT_EQ(red->Derive("red"), red);
    EXPECT_EQ(red->m_refcount, 4);

    gl->hooks.ClearTrace();
    red->CreateBuffers();  // variants build nothing of their own
    EXPECT_TRUE(TraceOf({"CreateVertexBuffer"}).empty());
    // The three releases match the three Derive calls; the table's own reference goes with
    // ClearMeshes.
    for (int i = 0; i < 3; ++i)
        ReleaseMesh(red);
    ClearMeshes();  // the table's reference of the variant
    ReleaseMesh(mesh);
}

} // namespace
