// Textured and lightning lines on the headless render driver: construction
// and texture coordinates, the camera-facing ribbon with its minimum width,
// pass selection, frustum culling, the lightning displacement and clones.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nq/fx/nqtexturedline.h"
#include "nq/supervisor/effecttest.h"
#include "nq/utils/matrix4.h"
#include "nq/utils/mtrand.h"
#include "testlog.h"

namespace {

using effecttest::HeadlessSupervisor;
using effecttest::TraceStarting;

// The camera sits at the origin looking along +z with +y up, so points at z = 100 are in view and
// points at z = -100 are behind it.
class LineTest : public testing::Test {
protected:
    void SetUp() override
    {
        NQSupervisor* sv = hs.sv.get();
        sv->SetNearClip(1.0f);
        sv->SetFarClip(10000.0f);
        sv->SetFieldOfView(60.0f);
        GVector eye = {0, 0, 0}, dir = {0, 0, 1}, up = {0, 1, 0};
        sv->SetCamera(2, &eye, &dir, &up);
        opaque = sv->GetMaterial("line_opaque");
        blended = sv->GetMaterial("line_blended");
        // The blended material gets the flag value that PassFollowsTheBlendBit relies on; opaque
        // keeps its own flags.
        blended->flags = 0x401;
        // Clearing the trace after setup makes Draws count only the calls a test makes.
        NQGLHeadless_ClearTrace();
    }
    size_t Draws() { return TraceStarting("DrawPrimitive").size(); }

    HeadlessSupervisor hs;
    NQMaterial* opaque = nullptr;
    NQMaterial* blended = nullptr;
};

// positions is a flat x, y, z array, so vertex v starts at index 3 * v.
GVector Vertex(const NQTexturedLine& line, int v)
{
    return {line.positions[3 * v], line.positions[3 * v + 1], line.positions[3 * v + 2]};
}

TEST_F(LineTest, ConstructionAndTextureCoordinates)
{
    NQTexturedLine two(opaque, {0, 0, 0}, {1, 0, 0}, 0.5f);
    EXPECT_EQ(two.pointCount, 2u);
    // Each point has two vertices with four coordinates per point: the first coordinate crosses
    // the width and the second runs along the line.
    EXPECT_EQ(std::vector<float>(two.texCoords, two.texCoords + 8), (std::vector<float>{0, 0, 1, 0, 0, 1, 1, 1}));
    EXPECT_EQ(two.primitive.count, 4);
    EXPECT_EQ(two.primitive.kind, 5u);
    EXPECT_EQ(two.primitive.data.strip.colour, nullptr);

    // Three segments from (0,0,0) to (3,6,0) space four points evenly, so point 2 lies two thirds
    // of the way, at (2,4).
    NQTexturedLine four(opaque, {0, 0, 0}, {3, 6, 0}, 3, 0.5f);
    ASSERT_EQ(four.pointCount, 4u);
    EXPECT_EQ(four.points[2].x, 2.0f);
    EXPECT_EQ(four.points[2].y, 4.0f);
    // Point 1 of three segments sits one third of the way along, so its coordinate along the line
    // is 1/3.
    EXPECT_FLOAT_EQ(four.texCoords[4 * 1 + 1], 1.0f / 3.0f);
    EXPECT_EQ(four.texCoords[4 * 3 + 2], 1.0f);

    // SetEndpoints respaces the points between the new ends; a count of 0 changes nothing and 99
    // is held to the capacity of 4.
    four.SetEndpoints({0, 0, 0}, {0, 0, 9}, 4);
    EXPECT_EQ(four.points[3].z, 9.0f);
    four.SetEndpoints({0, 0, 0}, {0, 0, 1}, 0);  // nothing
    EXPECT_EQ(four.points[3].z, 9.0f);
    four.SetEndpoints({0, 0, 0}, {0, 0, 2}, 99);  // at most the capacity
    EXPECT_EQ(four.pointCount, 4u);
    EXPECT_EQ(four.points[3].z, 2.0f);

    GVector pts[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    NQTexturedLine copied(opaque, pts, 3, 1.0f);
    EXPECT_EQ(copied.points[2].y, 8.0f);
    // With no point array the line still reserves all five points, each starting at zero.
    NQTexturedLine unfilled(opaque, nullptr, 5, 1.0f);
    EXPECT_EQ(unfilled.capacity, 5u);
    EXPECT_EQ(unfilled.points[4].x, 0.0f);
}

TEST_F(LineTest, SegmentAndPointCountsBelowOneAreRefused)
{
    RecordingLog log;
    ScopedGameLog scoped(&log);
    // A segment count below one falls back to a single segment, so the line keeps both its
    // endpoints and logs the refusal.
    NQTexturedLine zero(opaque, {0, 0, 0}, {1, 0, 0}, 0, 1.0f);
    EXPECT_EQ(zero.pointCount, 2u);
    EXPECT_EQ(zero.points[1].x, 1.0f);
    EXPECT_TRUE(log.Contains("0 segments refused"));
    NQLightningLine negative(opaque, {0, 0, 0}, {1, 0, 0}, -4, 1.0f, 1.0f);
    EXPECT_EQ(negative.pointCount, 2u);
    negative.Animate(0.1f);  // no inner point: nothing moves
    EXPECT_EQ(negative.points[1].x, 1.0f);
    // An empty point array still reserves one point.
    NQTexturedLine empty(opaque, nullptr, 0, 1.0f);
    EXPECT_EQ(empty.capacity, 1u);
    EXPECT_TRUE(log.Contains("without points refused"));
}

TEST_F(LineTest, OnePointDrawsNothing)
{
    GVector p = {0, 0, 100};
    NQTexturedLine line(opaque, &p, 1, 1.0f);
    // Render rewrites the positions even when a lone point draws nothing, as the reset of this 5
    // to 0 shows.
    line.positions[0] = 5.0f;
    line.Render(hs.gl, 0);
    EXPECT_EQ(Draws(), 0u);
    EXPECT_EQ(line.positions[0], 0.0f);
}

TEST_F(LineTest, TwoPointsDrawOneQuadNoNarrowerThanTheMinimum)
{
    // A width of 1e-4 at a distance of 100 projects thinner than the minimum, so the ribbon must
    // be widened.
    NQTexturedLine line(opaque, {-1, 0, 100}, {1, 0, 100}, 1e-4f);
    line.Render(hs.gl, 0);
    ASSERT_EQ(Draws(), 1u);
    EXPECT_EQ(TraceStarting("SetMaterial "), std::vector<std::string>{"SetMaterial material"});

    // Projection, view and model are composed to map a vertex to the screen by dividing by z.
    Matrix4 projection, view, model, pv, test;
    hs.gl->GetProjectionMatrix(2, &projection);
    hs.gl->GetViewMatrix(2, &view);
    hs.gl->GetMatrix(&model);
    Matrix4Multiply(projection, view, &pv);
    Matrix4Multiply(pv, model, &test);
    auto screen = [&](const GVector& p) {
        GVector t;
        Matrix4TransformPoint(test, p, &t);
        return std::make_pair(t.x / t.z, t.y / t.z);
    };
    auto [x0, y0] = screen(Vertex(line, 0));
    auto [x1, y1] = screen(Vertex(line, 1));
    // Vertices 0 and 1 are the two sides at the first point, so their distance on screen is the
    // ribbon width there, 3.5 over the display width within 0.1 percent.
    float minimum = 3.5f / float(hs.gl->displayWidth);
    EXPECT_NEAR(std::hypot(x1 - x0, y1 - y0), minimum, minimum * 1e-3f);
    // The side offset faces the camera: along y for a line along x seen along z.
    EXPECT_EQ(Vertex(line, 0).x, -1.0f);
    EXPECT_LT(Vertex(line, 0).y, 0.0f);
    EXPECT_GT(Vertex(line, 1).y, 0.0f);
    // The last point keeps the unstretched offset.
    EXPECT_NEAR(Vertex(line, 3).y - Vertex(line, 2).y, 2e-4f, 1e-7f);
}

TEST_F(LineTest, InnerPointsTakeTheMeanOfTheirSegments)
{
    // With width 2 the middle point's two vertices sit at y = -2 and y = 2, an offset equal to the
    // width on each side, and x stays 0 because both neighbouring segments point along x.
    GVector pts[3] = {{-10, 0, 100}, {0, 0, 100}, {10, 0, 100}};
    NQTexturedLine line(opaque, pts, 3, 2.0f);
    line.Render(hs.gl, 0);
    ASSERT_EQ(Draws(), 1u);
    EXPECT_NEAR(Vertex(line, 2).y, -2.0f, 1e-4f);
    EXPECT_NEAR(Vertex(line, 3).y, 2.0f, 1e-4f);
    EXPECT_NEAR(Vertex(line, 3).x, 0.0f, 1e-4f);
}

TEST_F(LineTest, PassFollowsTheBlendBit)
{
    struct Case {
        bool blend;
        int pass;
        size_t draws;
    } cases[] = {{false, 0, 1}, {false, 1, 0}, {true, 0, 0}, {true, 1, 1}, {true, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.blend) + " " + std::to_string(c.pass));
        NQTexturedLine line(c.blend ? blended : opaque, {-1, 0, 100}, {1, 0, 100}, 1.0f);
        NQGLHeadless_ClearTrace();
        line.Render(hs.gl, c.pass);
        EXPECT_EQ(Draws(), c.draws);
    }
    // A line without a material never draws.
    NQTexturedLine none(nullptr, {-1, 0, 100}, {1, 0, 100}, 1.0f);
    NQGLHeadless_ClearTrace();
    none.Render(hs.gl, 0);
    EXPECT_EQ(Draws(), 0u);
}

TEST_F(LineTest, LineBehindTheCameraDrawsNothing)
{
    NQTexturedLine behind(opaque, {-1, 0, -100}, {1, 0, -100}, 1.0f);
    behind.Render(hs.gl, 0);
    EXPECT_EQ(Draws(), 0u);
    // One visible segment is enough for the whole line.
    GVector pts[3] = {{0, 0, -100}, {0, 0, -50}, {0, 0, 50}};
    NQTexturedLine partly(opaque, pts, 3, 1.0f);
    partly.Render(hs.gl, 0);
    EXPECT_EQ(Draws(), 1u);
}

TEST_F(LineTest, LightningDisplacesInnerPointsWithinTheirBounds)
{
    const float jitter = 5.0f;
    // Ten segments give eleven points, the two ends included.
    NQLightningLine line(opaque, {0, 0, 0}, {10, 0, 0}, 10, 0.1f, jitter);
    ASSERT_EQ(line.pointCount, 11u);
    // A fixed seed makes the 200 frames the same on every run.
    SeedRandom(1234);
    for (int frame = 0; frame < 200; ++frame) {
        line.Animate(0.016f);
        EXPECT_EQ(line.points[0].x, 0.0f);
        EXPECT_EQ(line.points[10].x, 10.0f);
        EXPECT_EQ(line.points[10].y, 0.0f);
        // point, the two points it averages, the bound per axis
        struct Bound {
            int point, lo, hi;
            float limit;
        } bounds[] = {{5, 0, 10, jitter / 2}, {2, 0, 5, jitter / 4}, {7, 5, 10, jitter / 4}};
        for (const Bound& b : bounds) {
            GVector mid = (line.points[b.lo] + line.points[b.hi]) * 0.5f;
            GVector d = line.points[b.point] - mid;
            EXPECT_LE(std::fabs(d.x), b.limit + 1e-5f) << b.point;
            EXPECT_LE(std::fabs(d.y), b.limit + 1e-5f) << b.point;
            EXPECT_LE(std::fabs(d.z), b.limit + 1e-5f) << b.point;
        }
    }
    // Without a count the eleven points are kept and respaced, so point 5 lands exactly halfway at
    // y = 10.
    line.SetEndpoints({0, 0, 0}, {0, 20, 0});
    EXPECT_EQ(line.points[5].y, 10.0f);
    EXPECT_EQ(line.end.y, 20.0f);
}

TEST_F(LineTest, Clones)
{
    NQTexturedLine plain(opaque, {0, 0, 0}, {1, 0, 0}, 1.0f);
    // A plain line has no clone, while a lightning line copies its points, jitter, width, material
    // and end.
    EXPECT_EQ(plain.Clone(), nullptr);
    NQLightningLine bolt(opaque, {0, 0, 0}, {1, 0, 0}, 10, 0.1f, 5.0f);
    std::unique_ptr<NQObject> copy(bolt.Clone());
    auto* clone = dynamic_cast<NQLightningLine*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->pointCount, 11u);
    EXPECT_EQ(clone->jitter, 5.0f);
    EXPECT_EQ(clone->width, 0.1f);
    EXPECT_EQ(clone->GetMaterial(), opaque);
    EXPECT_EQ(clone->end.x, 1.0f);
}

} // namespace
