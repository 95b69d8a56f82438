// The headless driver's 2D rasteriser: coverage of quads and triangles,
// vertex and material colours, texels, blending, lines and the records it
// refuses to read past.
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
    };
    for (const Case& c : cases) {
        Surface s = Surface::Zeroed(16, 8);
        std::vector<float> pos = {c.x0, c.y0, 0, c.x1, c.y0, 0, c.x0, c.y1, 0, c.x1, c.y1, 0};
        RasterisePrimitive(s, Strip(pos, kRed));
        EXPECT_EQ(Count(s, 0xffff0000u), c.pixels) << c.x0 << " " << c.y0;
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
}

}  // namespace
}  // namespace headless
