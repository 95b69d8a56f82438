// The headless driver's 2D rasteriser: coverage of quads and triangles,
// rectangles blended once, vertex and material colours, texels at exact
// edges, blending, lines and the records it refuses to read past.
#include "drivers/nqglheadless/headlessraster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace headless {
namespace {

uint32_t At(const Surface& s, int x, int y) { return reinterpret_cast<const uint32_t*>(s.memory.Data())[y * s.width + x]; }

int Count(const Surface& s, uint32_t pixel)
{
    int n = 0;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            n += At(s, x, y) == pixel;
    return n;
}

const float kRed[4] = {1, 0, 0, 1};

RasterPrimitive Strip(const std::vector<float>& positions, const float* colour)
{
    return {16389, int(positions.size() / 3), positions.data(), nullptr, nullptr, 0, nullptr, colour, nullptr};
}

TEST(HeadlessRaster, QuadCoversThePixelsWhoseCentresItHolds)
{
    struct Case {
        float x0, y0, x1, y1;
        int pixels;
    } cases[] = {
        {2, 3, 6, 5, 8},        // 4 x 2
        {2.4f, 3, 6.6f, 5, 10}, // centres 2.5 .. 6.5 (edges included)
        {-5, -5, 2, 1, 2},      // cut at the target's corner
        {20, 20, 30, 30, 0},    // outside
        {2, 2, 2, 8, 0},        // no area
        {-1e30f, -1e30f, 1e30f, 1e30f, 128},   // far past every side
    };
    for (const Case& c : cases) {
        Surface s = Surface::Zeroed(16, 8);
        std::vector<float> pos = {c.x0, c.y0, 0, c.x1, c.y0, 0, c.x0, c.y1, 0, c.x1, c.y1, 0};
        RasterisePrimitive(s, Strip(pos, kRed));
        EXPECT_EQ(Count(s, 0xffff0000u), c.pixels) << c.x0 << " " << c.y0;
    }
}

// A half-transparent quad over opaque blue, however its two triangles are
// given, blends each pixel once: its diagonal too.
TEST(HeadlessRaster, TranslucentQuadsBlendEveryPixelOnce)
{
    const float halfWhite[4] = {1, 1, 1, 0.5f};
    // Corners top-left, top-right, bottom-left, bottom-right.
    std::vector<float> corners = {0, 0, 0, 8, 0, 0, 0, 8, 0, 8, 8, 0};
    struct Case {
        const char* what;
        uint32_t kind;
        std::vector<uint16_t> indices;
    } cases[] = {
        {"strip", 16389, {}},
        {"grid cell", 16390, {0, 1, 2, 2, 1, 3}},
        {"batched quad", 16390, {0, 1, 3, 0, 3, 2}},
        {"other winding", 16390, {3, 2, 0, 1, 3, 0}},
    };
    for (const Case& c : cases) {
        Surface s = Surface::Zeroed(8, 8);
        FillSurface(s, s.Whole(), 0xff0000ffu);
        RasterPrimitive p{c.kind, 4, corners.data(), nullptr, nullptr, int(c.indices.size()),
                          c.indices.empty() ? nullptr : c.indices.data(), halfWhite, nullptr};
        EXPECT_EQ(RasterisePrimitive(s, p), 64) << c.what;
        EXPECT_EQ(Count(s, 0xff8080ffu), 64) << c.what;
    }
}

// A rectangle whose corner colours do not lie on one plane is drawn as its
// two triangles, each interpolating its own three corners.
TEST(HeadlessRaster, NonLinearRectangleIsDrawnAsItsTriangles)
{
    std::vector<float> corners = {0, 0, 0, 8, 0, 0, 0, 8, 0, 8, 8, 0};
    std::vector<float> colours = {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1};   // black, red, green, black
    std::vector<uint16_t> both = {0, 1, 2, 2, 1, 3}, first = {0, 1, 2}, second = {2, 1, 3};
    auto draw = [&](Surface& s, const std::vector<uint16_t>& indices) {
        RasterisePrimitive(s, RasterPrimitive{16390, 4, corners.data(), colours.data(), nullptr, int(indices.size()),
                                              indices.data(), nullptr, nullptr});
    };
    Surface together = Surface::Zeroed(8, 8), apart = Surface::Zeroed(8, 8);
    draw(together, both);
    draw(apart, first);
    draw(apart, second);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(At(together, x, y), At(apart, x, y)) << x << " " << y;
}

// Samples that land exactly on texel edges, or on one texture coordinate
// that is a texel edge, take the texel after the edge in every pixel, so no
// pixel shows its neighbour's texel.
TEST(HeadlessRaster, ExactTexelEdgesPickOneTexel)
{
    Surface texture = Surface::Zeroed(16, 1);
    for (int i = 0; i < 16; ++i)
        reinterpret_cast<uint32_t*>(texture.memory.Data())[i] = 0xff000000u | uint32_t(i) << 16;
    auto texelShown = [](uint32_t pixel) { return int((pixel >> 16) & 0xff); };
    struct Case {
        const char* what;
        uint32_t kind;
        std::vector<float> positions, uv;
        std::vector<uint16_t> indices;
        int (*expected)(int x, int y);
    } cases[] = {
        // 2 texels a pixel: every pixel centre lies on an edge.
        {"magnified quad", 16389, {0, 0, 0, 8, 0, 0, 0, 8, 0, 8, 8, 0}, {0, 0, 1, 0, 0, 1, 1, 1}, {},
         [](int x, int) { return 2 * x + 1; }},
        {"magnified triangle", 16390, {0, 0, 0, 8, 0, 0, 0, 8, 0}, {0, 0, 1, 0, 0, 1}, {0, 1, 2},
         [](int x, int) { return 2 * x + 1; }},
        // A stretched centre cell: one coordinate, on the edge of texel 4,
        // over a shape that is no rectangle.
        {"one coordinate", 16390, {0, 0, 0, 8, 0, 0, 0, 8, 0, 8, 7, 0}, {0.25f, 0, 0.25f, 0, 0.25f, 1, 0.25f, 1},
         {0, 1, 2, 2, 1, 3}, [](int, int) { return 4; }},
        // The same on a triangle whose area's reciprocal rounds, so the
        // interpolated coordinate misses the edge by a rounding step.
        {"one coordinate, odd area", 16390, {0, 0, 0, 7, 0, 0, 0, 7, 0}, {0.25f, 0.5f, 0.25f, 0.5f, 0.25f, 0.5f},
         {0, 1, 2}, [](int, int) { return 4; }},
        // A long thin quad at an odd place and size.
        {"stretched quad", 16389, {3.3f, 1.7f, 0, 61.9f, 1.7f, 0, 3.3f, 6.1f, 0, 61.9f, 6.1f, 0},
         {0.3125f, 0, 0.3125f, 0, 0.3125f, 1, 0.3125f, 1}, {}, [](int, int) { return 5; }},
    };
    for (const Case& c : cases) {
        Surface s = Surface::Zeroed(64, 8);
        RasterPrimitive p{c.kind, int(c.positions.size() / 3), c.positions.data(), nullptr, c.uv.data(),
                          int(c.indices.size()), c.indices.empty() ? nullptr : c.indices.data(), nullptr, &texture};
        ASSERT_GT(RasterisePrimitive(s, p), 0) << c.what;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 64; ++x)
                if (At(s, x, y) != 0) {
                    ASSERT_EQ(texelShown(At(s, x, y)), c.expected(x, y)) << c.what << " at " << x << " " << y;
                }
    }
}

TEST(HeadlessRaster, IndexedTrianglesUseVertexColoursTexelsAndBlend)
{
    Surface s = Surface::Zeroed(8, 8);
    FillSurface(s, s.Whole(), 0xff0000ffu);   // opaque blue
    std::vector<float> pos = {0, 0, 0, 8, 0, 0, 8, 8, 0, 0, 8, 0};
    std::vector<float> colours(16, 1.0f);
    for (int v = 0; v < 4; ++v)
        colours[v * 4 + 3] = 0.5f;   // half transparent white
    std::vector<float> uv = {0, 0, 1, 0, 1, 1, 0, 1};
    std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3, 0, 9, 2};   // the last triangle is refused
    Surface texture = Surface::Zeroed(2, 1);
    reinterpret_cast<uint32_t*>(texture.memory.Data())[0] = 0xffffffffu;   // white
    reinterpret_cast<uint32_t*>(texture.memory.Data())[1] = 0x00ffffffu;   // transparent
    RasterPrimitive p{16390, 4, pos.data(), colours.data(), uv.data(), int(indices.size()), indices.data(), nullptr,
                      &texture};
    EXPECT_GT(RasterisePrimitive(s, p), 0);
    EXPECT_EQ(At(s, 1, 4), 0xff8080ffu);   // white at half alpha over blue
    EXPECT_EQ(At(s, 6, 4), 0xff0000ffu);   // the transparent texel leaves blue
    EXPECT_FALSE(s.uniform);
}

// The shapes of the client's immediate drawing (the joystick calibrator's
// bands, handles and marks): a fan of four corners in rectangle order, a
// strip or fan of three vertices (one triangle) and line strips.
TEST(HeadlessRaster, FansTrianglesAndLineStripsAreDrawn)
{
    struct Case {
        const char* what;
        uint32_t kind;
        std::vector<float> positions;
        int pixels;
    } cases[] = {
        {"fan rectangle", 16388, {2, 1, 0, 6, 1, 0, 6, 5, 0, 2, 5, 0}, 16},
        {"fan triangle", 16388, {0, 0, 0, 4, 0, 0, 0, 4, 0}, 10},
        {"strip triangle", 16389, {0, 0, 0, 4, 0, 0, 0, 4, 0}, 10},
        {"two-point line strip", 16386, {1.5f, 2.5f, 0, 10.5f, 2.5f, 0}, 10},
        {"bent line strip", 16386, {1.5f, 0.5f, 0, 1.5f, 3.5f, 0, 5.5f, 3.5f, 0}, 4 + 5 - 1},
        {"one-point line strip", 16386, {1.5f, 0.5f, 0}, 0},
        {"two-point fan", 16388, {0, 0, 0, 4, 4, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(IsScreenSpaceKind(c.kind));
        Surface s = Surface::Zeroed(16, 8);
        RasterPrimitive p{c.kind, int(c.positions.size() / 3), c.positions.data(), nullptr, nullptr, 0, nullptr, kRed,
                          nullptr};
        RasterisePrimitive(s, p);
        // A bent line strip's corner pixel belongs to both of its lines.
        EXPECT_EQ(Count(s, 0xffff0000u), c.pixels);
        PixelRect bounds = PrimitiveBounds(p, 16, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                if (At(s, x, y)) {
                    EXPECT_TRUE(x >= bounds.x0 && x < bounds.x1 && y >= bounds.y0 && y < bounds.y1) << x << " " << y;
                }
    }
    // A triangle covers no rectangle, so it drops no earlier draw.
    std::vector<float> triangle = {0, 0, 0, 16, 0, 0, 0, 16, 0};
    PixelRect covered{};
    EXPECT_FALSE(CoversOpaque(RasterPrimitive{16389, 3, triangle.data(), nullptr, nullptr, 0, nullptr, kRed, nullptr},
                              true, 16, 8, &covered));
    std::vector<float> fan = {0, 0, 0, 16, 0, 0, 16, 8, 0, 0, 8, 0};
    EXPECT_TRUE(CoversOpaque(RasterPrimitive{16388, 4, fan.data(), nullptr, nullptr, 0, nullptr, kRed, nullptr}, true,
                             16, 8, &covered));
}

TEST(HeadlessRaster, LinesAndRefusedRecords)
{
    Surface s = Surface::Zeroed(16, 8);
    std::vector<float> line = {1.5f, 2.5f, 0, 10.5f, 2.5f, 0};
    RasterPrimitive p{16387, 2, line.data(), nullptr, nullptr, 0, nullptr, kRed, nullptr};
    EXPECT_EQ(RasterisePrimitive(s, p), 10);
    EXPECT_EQ(At(s, 1, 2), 0xffff0000u);
    EXPECT_EQ(At(s, 10, 2), 0xffff0000u);

    Surface t = Surface::Zeroed(16, 8);
    std::vector<float> bad = {0, 0, 0, NAN, 0, 0, 0, 4, 0, 4, 4, 0};   // vertex 1 is in both triangles
    EXPECT_EQ(RasterisePrimitive(t, Strip(bad, kRed)), 0);
    EXPECT_EQ(RasterisePrimitive(t, RasterPrimitive{16390, 4, bad.data(), nullptr, nullptr, 3, nullptr, kRed, nullptr}),
              0);
    EXPECT_FALSE(IsScreenSpaceKind(6));
    EXPECT_TRUE(IsScreenSpaceKind(16390));

    // Positions far past the target are cut to it rather than overflow: the
    // triangle holds the whole target, the line passes it by.
    std::vector<float> far = {-3e38f, 1e30f, 0, 3e38f, -1e30f, 0, 5, 3e38f, 0};
    std::vector<uint16_t> one = {0, 1, 2};
    EXPECT_EQ(RasterisePrimitive(t, RasterPrimitive{16390, 3, far.data(), nullptr, nullptr, 3, one.data(), kRed,
                                                    nullptr}),
              128);
    EXPECT_EQ(RasterisePrimitive(t, RasterPrimitive{16387, 2, far.data(), nullptr, nullptr, 0, nullptr, kRed, nullptr}),
              0);
}

// Points draw a square of their size about each position in their own
// colour; a point without a size draws nothing.
TEST(HeadlessRaster, PointsAreSquaresOfTheirSize)
{
    Surface s = Surface::Zeroed(16, 8);
    std::vector<float> points = {4, 4, 0, 12, 4, 0, NAN, 1, 0};
    std::vector<float> colours = {1, 0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1};
    RasterPrimitive p{16385, 3, points.data(), colours.data(), nullptr, 0, nullptr, nullptr, nullptr, 4};
    EXPECT_EQ(RasterisePrimitive(s, p), 32);
    EXPECT_EQ(At(s, 2, 2), 0xffff0000u);
    EXPECT_EQ(At(s, 5, 5), 0xffff0000u);
    EXPECT_EQ(At(s, 6, 4), 0u);
    EXPECT_EQ(At(s, 10, 3), 0xff0000ffu);
    PixelRect bounds = PrimitiveBounds(p, 16, 8);
    EXPECT_EQ(bounds.x0, 0);
    EXPECT_EQ(bounds.x1, 16);
    p.pointSize = 0;
    EXPECT_EQ(VerticesRead(p), 0);
}

}  // namespace
}  // namespace headless
