// Procedural primitives and the frame-rate graph.
#include <cmath>

#include "meshfiletest.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/meshprocedural.h"

namespace {

struct Record {
    NQPrimitive p{};
    // Frees whatever the Make call placed in p when the record goes out of scope, including on a
    // failed assertion.
    ~Record() { NQPrimitive::FreeData(&p); }
    // Gives the triangle-array view of the data union; kind 5 records are read through data.strip
    // instead.
    const NQTriangleArray& t() const { return p.data.trianglearray; }
};

TEST(ProceduralTest, ShapesHaveTheirCounts)
{
    struct Case {
        const char* what;
        void (*make)(NQPrimitive*);
        uint32_t kind;
        int vertices, indices;
    };
    const Case cases[] = {
        {"sphere 14x18", [](NQPrimitive* p) { MakeSpherePrimitive(14, 18, true, true, false, p, 1); }, 7, 285, 532},
        {"tube 24", [](NQPrimitive* p) { MakeTubePrimitive(24, 1, false, false, p, 1, 2, 3); }, 6, 100, 288},
        {"cylinder 32", [](NQPrimitive* p) { MakeCylinderStripPrimitive(32, 1, true, false, p, 1, 2); }, 5, 132, 0},
        {"cylinder rings 2", [](NQPrimitive* p) { MakeCylinderStripPrimitive(32, 2, true, false, p, 1, 2); }, 6, 0,
         0},
        {"quad double", [](NQPrimitive* p) { MakeRectanglePrimitive(1, 1, 1, false, p, 2, 2); }, 5, 8, 0},
        {"grid 4x3", [](NQPrimitive* p) { MakeRectanglePrimitive(4, 3, 0, true, p, 2, 2); }, 6, 20, 72},
        {"strip across", [](NQPrimitive* p) { MakeRectanglePrimitive(5, 1, 0, false, p, 2, 2); }, 5, 12, 0},
        {"strip along", [](NQPrimitive* p) { MakeRectanglePrimitive(1, 4, 0, false, p, 2, 2); }, 5, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Record r;
        c.make(&r.p);
        EXPECT_EQ(r.p.Kind(), c.kind);
        EXPECT_EQ(r.p.count, c.vertices);
        // Kind 5 records are strips without an index array, so index counts and ranges are checked
        // only for the other kinds.
        if (c.kind != 5) {
            EXPECT_EQ(r.t().numindices, c.indices);
            // Every index must address one of the record's own vertices.
            for (int i = 0; i < r.t().numindices; ++i)
                ASSERT_LT(r.t().index[i], c.vertices);
        }
        EXPECT_EQ(r.t().colour, nullptr);
    }
    // Rings other than 1 leave a tube's record as it was.
    Record tube;
    // The value 42 shows whether the call wrote the record at all.
    tube.p.count = 42;
    MakeTubePrimitive(24, 2, false, false, &tube.p, 1, 2, 3);
    EXPECT_EQ(tube.p.count, 42);
    // Set back to zero so the destructor sees a record as empty as it was before the test touched
    // it.
    tube.p.count = 0;
}

TEST(ProceduralTest, SphereGeometry)
{
    Record r;
    // Four columns, two rows, radius 2; each column holds rows + 1 = 3 vertices, so vertex (1, 1)
    // is number 4.
    MakeSpherePrimitive(4, 2, true, true, true, &r.p, 2);
    const NQTriangleArray& t = r.t();
    // Vertex (column 1, row 1): theta = 90 degrees, phi = 90 degrees.
    const float* v = t.vertex + 3 * (1 * 3 + 1);
    EXPECT_NEAR(v[0], 2, 1e-6);
    EXPECT_NEAR(v[1], 0, 1e-6);
    EXPECT_NEAR(v[2], 0, 1e-6);
    EXPECT_EQ(t.vertex[1], -2.0f);  // flipped pole
    EXPECT_EQ(t.normal[1], -1.0f);
    EXPECT_EQ(t.texcoord[2 * 4], 0.75f);  // column 1, row 1: (1 - 1/4, 1/2)
    EXPECT_EQ(t.texcoord[2 * 4 + 1], 0.5f);
    // The strip: band 0 down, band 1 up.
    const std::vector<uint16_t> want = {0, 0, 3, 1, 4, 2, 8, 8, 5, 7, 4, 6};
    EXPECT_EQ(std::vector<uint16_t>(t.index, t.index + 12), want);
}

TEST(ProceduralTest, TubeRingsAndCylinderSides)
{
    Record tube;
    MakeTubePrimitive(4, 1, false, false, &tube.p, 1, 2, 3);
    const float* v = tube.t().vertex;
    EXPECT_EQ(v[0], 2.0f);   // top ring at radius0 and height
    EXPECT_EQ(v[2], 3.0f);
    EXPECT_EQ(v[3], 1.0f);   // bottom ring at radius1
    EXPECT_EQ(v[5], 0.0f);
    // The top ring's radius is scaled by 0.5 (2 to 1) and the bottom ring's by 3 (1 to 3), while
    // the heights stay as they were.
    ScaleTubeRings(&tube.p, 0.5f, 3);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[3], 3.0f);
    EXPECT_EQ(v[2], 3.0f);
    const std::vector<uint16_t> quad = {0, 1, 2, 1, 3, 2, 1, 0, 2, 1, 2, 3};
    EXPECT_EQ(std::vector<uint16_t>(tube.t().index, tube.t().index + 12), quad);

    Record cyl;
    MakeCylinderStripPrimitive(4, 1, true, false, &cyl.p, 2, 5);
    // The strip data is read through data.strip because a cylinder record is kind 5.
    const NQTriangleStrip& s = cyl.p.data.strip;
    EXPECT_EQ(s.normal[0], 1.0f);               // outside faces out
    // With n = 4 the inside vertices start at 2n + 2 = 10.
    EXPECT_EQ(s.normal[3 * 10], -1.0f);         // inside (vertex 2n + 2) faces in
    EXPECT_EQ(s.vertex[3 * 10 + 2], 0.0f);
    // Vertices 10 and 11 are the inside pair at height 0 and at the height 5 passed in.
    EXPECT_EQ(s.vertex[3 * 11 + 2], 5.0f);
}

class FrameRateGraphTest : public meshfiletest::MeshFileTest {};

TEST_F(FrameRateGraphTest, GeometryAndDrawing)
{
    StartWithDriver();
    FrameRateGraph g;
    // 200 points, 10 grid lines, and a colour of 0.1, 0.7, 0.1.
    FrameRateGraph::Init(&g, 200, 100, 10, 0.1f, 0.7f, 0.1f);
    ASSERT_NE(g.grid, nullptr);
    EXPECT_EQ(g.grid->kind, 0x8003u);
    // Each grid line is two vertices, so 10 lines give 20.
    ASSERT_EQ(g.grid->count, 20);
    for (int k = 0; k < 10; ++k) {
        EXPECT_NEAR(g.grid->data.linearray.position[6 * k + 1], 1.0 - 0.05 * k, 1e-6);
        EXPECT_EQ(g.grid->data.linearray.position[6 * k + 3], 1.0f);
    }
    // The grid's green is 0.35, half of the 0.7 passed to Init.
    EXPECT_EQ(g.grid->material->diffuse[1], 0.35f);
    EXPECT_EQ(g.line->kind, 0x8002u);
    // The first of the 200 points sits at 1/201 across.
    EXPECT_EQ(g.line->data.linearray.position[0], 1.0f / 201);
    FrameRateGraph::AddSample(&g, 100);
    FrameRateGraph::AddSample(&g, 0);
    // The last point holds the newest sample, 0, at height 1; the one before holds 100 at 0.5; and
    // the first point is still at 0.
    const float* last = g.line->data.linearray.position + 3 * 199;
    EXPECT_EQ(last[1], 1.0f);
    EXPECT_EQ(last[-3 + 1], 0.5f);
    EXPECT_EQ(g.line->data.linearray.position[1], 0.0f);
    gl->hooks.ClearTrace();
    FrameRateGraph::Draw(&g, sv->m_renderer);
    // One draw for the grid and one for the line.
    EXPECT_EQ(TraceOf({"DrawPrimitive"}).size(), 2u);
    FrameRateGraph::Free(&g);
    // Free clears the line pointer so the graph cannot be drawn again by mistake.
    EXPECT_EQ(g.line, nullptr);

    FrameRateGraph lineOnly;
    // Zero grid lines: no grid primitive is made and Draw issues only the line.
    FrameRateGraph::Init(&lineOnly, 10, 100, 0, 1, 1, 1);
    EXPECT_EQ(lineOnly.grid, nullptr);
    gl->hooks.ClearTrace();
    FrameRateGraph::Draw(&lineOnly, sv->m_renderer);
    EXPECT_EQ(TraceOf({"DrawPrimitive"}).size(), 1u);
    FrameRateGraph::Free(&lineOnly);
}

} // namespace
