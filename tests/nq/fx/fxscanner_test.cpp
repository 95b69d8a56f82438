// The scanner sweep and the polygon effect on the headless render driver:
// the sector's geometry, the sweep and the nod, the one-second run and its
// exit from the scene, the passes they draw in, and the polygon's records
// as its corners change.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nq/fx/fxscanner.h"
#include "nq/kernel/clock.h"
#include "nq/supervisor/effecttest.h"
#include "testlog.h"

namespace {

using effecttest::HeadlessSupervisor;
using effecttest::TraceStarting;

// Degrees-to-radians factor. Bearing divides by it to report degrees, and the nod check multiplies
// by it because the Rotate trace prints its angle in radians.
constexpr float kDegrees = 3.14159265358979f / 180.0f;

// Each test gets a fresh headless supervisor, a game clock installed as the current one, and an
// empty trace, so Draws sees only that test's output. The destructor body runs before the members
// are destroyed, so the clock is uninstalled while it still exists.
class ScannerTest : public testing::Test {
protected:
    ScannerTest()
    {
        // The clock counts milliseconds (Frame advances it by seconds × 1000), so each test starts
        // one second in.
        clock.Reset(1000);
        SetCurrentGameClock(&clock);
        NQGLHeadless_ClearTrace();
    }
    ~ScannerTest() override { SetCurrentGameClock(nullptr); }
    // One frame of the scene: the clock, then every list's objects.
    void Frame(float seconds)
    {
        // Adding 0.5 before truncating rounds to the nearest millisecond. For example, 0.25 s
        // gives 250.5, which becomes 250, and a float slightly under 0.25 still lands on 250.
        clock.Advance(int(seconds * 1000.0f + 0.5f));
        hs->AnimateObjects(seconds);
    }
    // Because the trace is cleared only in the constructor, or where a test clears it, this
    // returns every DrawPrimitive line since then.
    std::vector<std::string> Draws() { return TraceStarting("DrawPrimitive"); }

    HeadlessSupervisor hs;
    GameClock clock;
};

// Positions are packed as x, y, z per vertex, so vertex v starts at index 3v.
GVector At(const float* positions, int vertex)
{
    return {positions[3 * vertex], positions[3 * vertex + 1], positions[3 * vertex + 2]};
}

// Degrees from +z towards +x of a point in the x-z plane.
float Bearing(const GVector& p)
{
    // atan2(x, z) makes +z 0° and +x +90°. For example, (1, 0, 1) gives 45 and (-1, 0, 1) gives
    // -45.
    return std::atan2(p.x, p.z) / kDegrees;
}

// Each component may differ by 1e-3; the label names the point in any failure message.
void ExpectSame(const GVector& a, const GVector& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}

// A radius of 300 and an angle of 80 give a half-angle of 40°. The fan is the origin plus 15 rim
// points. Points 1 to 8 go from -40 to +40 in steps of 80/7, and points 9 to 15 come back, ending
// at 40 − 7·(80/7) = -40. So the arc is laid down there and back, every rim point at distance 300
// in the plane y = 0.
TEST_F(ScannerTest, TheSectorSpansTheAngleThereAndBack)
{
    NQScannerEffect scanner(300, 80, 20);
    EXPECT_EQ(scanner.m_visible, 0);
    EXPECT_EQ(scanner.fan.Kind(), 4u);
    EXPECT_EQ(scanner.fan.count, 16);
    EXPECT_EQ(scanner.outline.Kind(), 3u);
    EXPECT_EQ(scanner.outline.count, 6);
    // The fan's material is translucent (alpha 0.5, green 0.7), and the outline's is opaque.
    EXPECT_EQ(scanner.fanMaterial.flags, 7u);
    EXPECT_FLOAT_EQ(scanner.fanMaterial.diffuse[1], 0.7f);
    EXPECT_FLOAT_EQ(scanner.fanMaterial.diffuse[3], 0.5f);
    EXPECT_FLOAT_EQ(scanner.outlineMaterial.diffuse[3], 1.0f);
    ExpectSame(At(scanner.fanPositions, 0), {0, 0, 0}, "fan origin");
    const float step = 80.0f / 7.0f;
    for (int v = 1; v < 16; ++v) {
        const float expected = v <= 8 ? -40.0f + step * float(v - 1) : 40.0f - step * float(v - 8);
        const GVector p = At(scanner.fanPositions, v);
        EXPECT_NEAR(Bearing(p), expected, 1e-3f) << "fan vertex " << v;
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.z * p.z), 300.0f, 1e-2f) << "fan vertex " << v;
        EXPECT_EQ(p.y, 0.0f);
    }
    // The outline is three segments, each starting at the origin: the two sector edges at ±40° and
    // the sweep line, whose far end is vertex 5.
    for (int v = 0; v < 6; v += 2)
        ExpectSame(At(scanner.outlinePositions, v), {0, 0, 0}, "outline origin");
    EXPECT_NEAR(Bearing(At(scanner.outlinePositions, 1)), -40.0f, 1e-3f);
    EXPECT_NEAR(Bearing(At(scanner.outlinePositions, 3)), 40.0f, 1e-3f);
    EXPECT_NEAR(Bearing(At(scanner.outlinePositions, 5)), 40.0f, 1e-3f);  // the sweep starts at +h
    for (float t : scanner.fanTexCoords)
        EXPECT_EQ(t, 0.0f);
}

// The table holds one row per quarter-second frame after AddPost. The sweep moves 40° per row
// through -20, 0 and 20, and the nod about x goes -5, 0, +5, so both cross zero at half a second.
TEST_F(ScannerTest, HalfwayTheSweepIsAtTheMiddleAndTheNodIsLevel)
{
    NQScannerEffect scanner(300, 80, 20);
    scanner.m_position = {1, 2, 3};
    scanner.AddPost(0);
    struct {
        float seconds;  // since shown
        float sweep;    // degrees
        float nod;      // degrees about x
    } const kSteps[] = {{0.25f, -20.0f, -5.0f}, {0.5f, 0.0f, 0.0f}, {0.75f, 20.0f, 5.0f}};
    for (const auto& k : kSteps) {
        Frame(0.25f);
        EXPECT_NEAR(Bearing(At(scanner.outlinePositions, 5)), k.sweep, 1e-3f) << k.seconds;
        NQGLHeadless_ClearTrace();
        scanner.Render(hs.gl, 1);
        const std::vector<std::string> rotations = TraceStarting("Rotate ");
        ASSERT_EQ(rotations.size(), 1u);
        // A trace line reads "Rotate <angle> <x y z>". substr(7) skips "Rotate " so stof reads the
        // angle, and the space after the angle leads to the axis, which must be x.
        EXPECT_NEAR(std::stof(rotations[0].substr(7)), k.nod * kDegrees, 1e-5f) << rotations[0];
        EXPECT_EQ(rotations[0].substr(rotations[0].find(' ', 7) + 1), "1 0 0");
    }
    // This takes the stack scanner off post 0 before it goes out of scope.
    scanner.RemovePost(0);
}

// Nothing is drawn in pass 0, nor in pass 1 while the render mode is glow. In normal mode a later
// pass draws the fan (kind 0x4, 16 vertices) and then the outline (kind 0x3, 6), inside one
// push/pop pair. rfind(prefix, 0) == 0 is a starts-with check.
TEST_F(ScannerTest, DrawnOnlyInBlendedPassesOfTheNormalKind)
{
    NQScannerEffect scanner(300, 80, 20);
    scanner.Render(hs.gl, 0);
    EXPECT_TRUE(Draws().empty());
    hs.gl->SetState(NQGL_STATE_RENDER_MODE, NQGL_RENDER_GLOW);
    scanner.Render(hs.gl, 1);
    EXPECT_TRUE(Draws().empty());
    hs.gl->SetState(NQGL_STATE_RENDER_MODE, NQGL_RENDER_NORMAL);
    scanner.Render(hs.gl, 2);
    const std::vector<std::string> draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].rfind("DrawPrimitive 0x4 16 ", 0), 0u) << draws[0];
    EXPECT_EQ(draws[1].rfind("DrawPrimitive 0x3 6 ", 0), 0u) << draws[1];
    EXPECT_EQ(TraceStarting("PushMatrix").size(), 1u);
    EXPECT_EQ(TraceStarting("PopMatrix").size(), 1u);
}

// Without a parent the engine steps it (once a frame, although it is on
// both the update list and the scene-effect list); it leaves after 1 s.
TEST_F(ScannerTest, AScannerWithoutParentRunsOneSecondThenLeaves)
{
    NQScannerEffect scanner(300, 80, 20);
    scanner.AddPost(0);
    // With no parent, AddPost turns on its own updates.
    EXPECT_EQ(scanner.m_enableupdates, 1);
    for (int i = 0; i < 3; ++i)
        Frame(0.25f);
    // Three frames of 0.25 s: the timer reads 0.75 and the scanner is still posted. The fourth
    // frame brings it to 1 s, and it leaves post 0, stops updating and resets its timer.
    EXPECT_FLOAT_EQ(scanner.timer, 0.75f);
    EXPECT_EQ(scanner.m_post, 0);
    Frame(0.25f);
    EXPECT_EQ(scanner.m_post, -1);
    EXPECT_EQ(scanner.m_enableupdates, 0);
    EXPECT_EQ(scanner.timer, 0.0f);
    Frame(0.25f);  // no longer stepped
    EXPECT_EQ(scanner.timer, 0.0f);

    // One deleted while it runs takes itself out of both lists.
    auto running = std::make_unique<NQScannerEffect>(300, 80, 20);
    running->AddPost(0);
    Frame(0.25f);
    running.reset();
    Frame(0.25f);
}

TEST_F(ScannerTest, AnAttachedScannerLeavesItsParentAfterOneSecond)
{
    // The ship sits at z 50 and the scanner at y 1 under it. With a parent, AddPost leaves
    // m_enableupdates at 0. The single Translate of 0 1 50 shows that Render applies parent and
    // own position as one combined offset.
    NQ3DObject ship;
    ship.m_position = {0, 0, 50};
    auto* scanner = new NQScannerEffect(300, 80, 20);
    scanner->m_position = {0, 1, 0};
    ship.AddChild(scanner);
    scanner->AddPost(0);
    scanner->ResetSweep();
    EXPECT_EQ(scanner->m_enableupdates, 0);
    hs.gl->LoadIdentity();
    scanner->Render(hs.gl, 1);
    const std::vector<std::string> moves = TraceStarting("Translate ");
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], "Translate 0 1 50");
    // This drives the parent and the scene-effect list by hand, four quarter-second steps at a
    // time. After one second the scanner has detached itself from the ship and left its post.
    for (int i = 0; i < 4; ++i) {
        clock.Advance(250);
        ship.Animate(0.25f);
        scanner->Animate(0.25f);  // the scene-effect list in the same frame
    }
    EXPECT_EQ(scanner->m_parent, nullptr);
    EXPECT_EQ(ship.m_firstchild, nullptr);
    EXPECT_EQ(scanner->m_post, -1);
    // The clone carries the sector's radius, angle and tilt. The original is deleted by the test,
    // because after detaching no parent holds it.
    std::unique_ptr<NQObject> copy(scanner->Clone());
    auto* clone = static_cast<NQScannerEffect*>(copy.get());
    EXPECT_EQ(clone->radius, 300.0f);
    EXPECT_EQ(clone->angle, 80.0f);
    EXPECT_EQ(clone->tilt, 20.0f);
    delete scanner;
}

// ---------------------------------------------------------------------------
// Polygon

class PolygonTest : public ScannerTest {};

// A 4 by 4 square in the plane z = 10, with a colour whose alpha 0.3 goes to the fill only.
const GVector kSquare[] = {{0, 0, 10}, {4, 0, 10}, {4, 4, 10}, {0, 4, 10}};
const float kColour[4] = {0.2f, 0.4f, 0.6f, 0.3f};

// Corners are turned into draw data lazily, at the first Render. Building appends a copy of the
// first corner to points, so the fill (kind 0x4) uses 4 vertices and the line outline (kind 0x2)
// uses 5. The outline's position pointer aims straight into points. The texture coordinates are 8
// zeros, two per corner.
TEST_F(PolygonTest, FourCornersDrawAFanOfFourAndAClosedOutlineOfFive)
{
    NQPolygonEffect polygon(kColour, kSquare, 4);
    EXPECT_FALSE(polygon.built);
    EXPECT_EQ(polygon.m_visible, 0);
    polygon.Render(hs.gl, 1);
    ASSERT_TRUE(polygon.built);
    EXPECT_TRUE(polygon.closed);
    const std::vector<std::string> draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].rfind("DrawPrimitive 0x4 4 ", 0), 0u) << draws[0];
    EXPECT_EQ(draws[1].rfind("DrawPrimitive 0x2 5 ", 0), 0u) << draws[1];
    ASSERT_EQ(polygon.points.size(), 5u);
    ExpectSame(polygon.points[4], kSquare[0], "closing corner");
    EXPECT_EQ(polygon.outline.data.linearray.position, &polygon.points[0].x);
    EXPECT_EQ(polygon.fillMaterial.flags, 7u);
    EXPECT_EQ(polygon.outlineMaterial.flags, 7u);
    EXPECT_FLOAT_EQ(polygon.fillMaterial.diffuse[3], 0.3f);
    EXPECT_FLOAT_EQ(polygon.outlineMaterial.diffuse[2], 0.6f);
    EXPECT_FLOAT_EQ(polygon.outlineMaterial.diffuse[3], 1.0f);
    EXPECT_EQ(polygon.texCoords, std::vector<float>(8, 0.0f));
}

// The owner may change the corners in place or hand over new ones; either
// way the outline is closed once.
TEST_F(PolygonTest, ChangedCornersReplaceTheClosingCorner)
{
    // After an in-place edit, clearing built forces a rebuild. The rebuild overwrites the old
    // closing corner instead of appending a second one, so points stays at 5 and its last entry
    // follows the edited first corner.
    NQPolygonEffect polygon(kColour, kSquare, 4);
    polygon.Render(hs.gl, 1);
    polygon.points[0] = {1, 1, 10};  // in place
    polygon.built = false;
    polygon.Render(hs.gl, 1);
    ASSERT_EQ(polygon.points.size(), 5u);
    ExpectSame(polygon.points[4], {1, 1, 10}, "closing corner after an edit");
    EXPECT_EQ(polygon.fill.count, 4);
    EXPECT_EQ(polygon.outline.count, 5);

    const GVector triangle[] = {{0, 0, 5}, {2, 0, 5}, {0, 2, 5}};
    // SetPoints clears built itself. The three corners then give a fill of 3, an outline of 4, and
    // a closing copy of triangle[0].
    polygon.SetPoints(triangle, 3);  // new corners
    EXPECT_FALSE(polygon.built);
    polygon.Render(hs.gl, 1);
    ASSERT_EQ(polygon.points.size(), 4u);
    EXPECT_EQ(polygon.fill.count, 3);
    EXPECT_EQ(polygon.outline.count, 4);
    ExpectSame(polygon.points[2], triangle[2], "last corner kept");
    ExpectSame(polygon.points[3], triangle[0], "closing corner");
}

TEST_F(PolygonTest, EmptyPolygonsAndOtherPassesDrawNothing)
{
    // The scoped recording log captures what the refused polygon writes, so the test can check the
    // message.
    RecordingLog log;
    ScopedGameLog scoped(&log);
    NQPolygonEffect empty;
    empty.Render(hs.gl, 1);
    // A negative corner count is refused and logged. It draws nothing, just as a
    // default-constructed polygon with no corners draws nothing.
    NQPolygonEffect negative(kColour, kSquare, -3);
    negative.Render(hs.gl, 1);
    EXPECT_TRUE(log.Contains("-3 corners refused"));
    NQPolygonEffect square(kColour, kSquare, 4);
    // The square draws nothing in pass 0 or in glow mode, yet it is built anyway.
    square.Render(hs.gl, 0);
    hs.gl->SetState(NQGL_STATE_RENDER_MODE, NQGL_RENDER_GLOW);
    square.Render(hs.gl, 1);
    EXPECT_TRUE(Draws().empty());
    EXPECT_TRUE(square.built);  // rebuilt even when this pass draws nothing
    // A clone starts with empty points rather than the built corners.
    std::unique_ptr<NQObject> copy(square.Clone());
    EXPECT_TRUE(static_cast<NQPolygonEffect*>(copy.get())->points.empty());
}

} // namespace
