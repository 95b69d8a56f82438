// What effects make besides parameter values: the vertex and index buffers
// of mesh primitives (plain layouts and the tangent space of the bump
// layouts), and the lookup textures of the fragment effect.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drivers/nqglheadless/headlessgl.h"
#include "effecttest.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/nqprimitive.h"
#include "nq/supervisor/supermat.h"

namespace {

using effecttest::HeadlessSupervisor;
using effecttest::ProgramText;

// A triangle primitive whose arrays the test owns.
struct TestPrimitive {
    TestPrimitive(uint32_t kind, std::vector<float> positionsIn, std::vector<float> texcoordsIn,
                  std::vector<uint16_t> indicesIn, std::vector<float> normalsIn = {})
        : positions(std::move(positionsIn)), texcoords(std::move(texcoordsIn)), normals(std::move(normalsIn)),
          indices(std::move(indicesIn))
    {
        record.kind = kind;
        record.count = int(positions.size() / 3);
        NQTriangleArray& t = record.data.trianglearray;
        t.vertex = positions.data();
        t.texcoord = texcoords.data();
        t.normal = normals.empty() ? nullptr : normals.data();
        t.numindices = int(indices.size());
        t.index = indices.data();
    }

    NQOPrimitive* binding() { return &bound; }

    std::vector<float> positions, texcoords, normals;
    std::vector<uint16_t> indices;
    NQPrimitive record{};
    NQOPrimitive bound{&record, nullptr, nullptr, nullptr, nullptr};
};

// The floats of a vertex buffer the headless driver made.
std::vector<float> VertexFloats(NQGLVB* buffer)
{
    auto* vb = dynamic_cast<headless::HeadlessVB*>(buffer);
    if (!vb)
        return {};
    const std::vector<uint8_t>& bytes = vb->Store().Bytes();
    std::vector<float> out(bytes.size() / sizeof(float));
    memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

std::vector<uint16_t> Indices(NQGLIB* buffer)
{
    auto* ib = dynamic_cast<headless::HeadlessIB*>(buffer);
    if (!ib)
        return {};
    const std::vector<uint8_t>& bytes = ib->Store().Bytes();
    std::vector<uint16_t> out(bytes.size() / 2);
    memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

// The floats of vertex v (stride floats per vertex) from first to first + n.
std::vector<float> Slice(const std::vector<float>& floats, int stride, int v, int first, int n)
{
    auto start = floats.begin() + stride * v + first;
    return std::vector<float>(start, start + n);
}

class BufferTest : public testing::Test {
protected:
    // A unit quad in the xy plane with texture coordinates equal to x and y,
    // as an indexed list.
    TestPrimitive Quad(uint32_t kind = 6)
    {
        return TestPrimitive(kind, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 0, 1, 0, 0, 1, 1, 1}, {0, 1, 2, 2, 1, 3},
                             {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
    }

    std::unique_ptr<NQdot3Effect> Dot3(int format)
    {
        auto effect = std::make_unique<NQdot3Effect>();
        effect->m_vertexFormat = format;
        const std::string text = ProgramText("ModelViewProj_matrix\n", "");
        sv->CompileEffect(effect.get(), text.c_str(), int(text.size()));
        EXPECT_NE(effect->m_program, nullptr);
        return effect;
    }

    HeadlessSupervisor sv;
};

TEST_F(BufferTest, PlainLayoutsHoldPositionNormalAndTextureCoordinates)
{
    NQVPEffect vp;
    TestPrimitive quad = Quad();
    EXPECT_EQ(vp.PreparePrimitive(sv.gl, quad.binding(), sv.sv.get()), 1);
    ASSERT_NE(quad.bound.vertexbuffer, nullptr);
    EXPECT_EQ(quad.bound.vertexbuffer->GetUsage(), 274);
    std::vector<float> floats = VertexFloats(quad.bound.vertexbuffer);
    ASSERT_EQ(floats.size(), 4u * 8u);
    EXPECT_EQ(Slice(floats, 8, 3, 0, 8), (std::vector<float>{1, 1, 0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(Indices(quad.bound.indexbuffer), quad.indices);

    // Two texture sets: the second follows the first in the primitive's
    // array and each vertex in the buffer; a missing normal array is zeros.
    TestPrimitive wide(6 | 0x2000, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1, 5, 5, 6, 5, 5, 6}, {0, 1, 2});
    vp.PreparePrimitive(sv.gl, wide.binding(), sv.sv.get());
    ASSERT_NE(wide.bound.vertexbuffer, nullptr);
    EXPECT_EQ(wide.bound.vertexbuffer->GetUsage(), 530);
    floats = VertexFloats(wide.bound.vertexbuffer);
    ASSERT_EQ(floats.size(), 3u * 10u);
    EXPECT_EQ(Slice(floats, 10, 1, 0, 10), (std::vector<float>{1, 0, 0, 0, 0, 0, 1, 0, 6, 5}));
}

TEST_F(BufferTest, OnlyTrianglePrimitivesGetBuffers)
{
    NQVPEffect vp;
    TestPrimitive points = Quad(1);
    EXPECT_EQ(vp.PreparePrimitive(sv.gl, points.binding(), sv.sv.get()), 1);
    EXPECT_EQ(points.bound.vertexbuffer, nullptr);
    EXPECT_EQ(points.bound.indexbuffer, nullptr);
    EXPECT_EQ(vp.PreparePrimitive(sv.gl, nullptr, sv.sv.get()), 1);
}

TEST_F(BufferTest, BumpLayoutsAddTheTangentSpaceOfTheTextureMapping)
{
    auto dot3 = Dot3(0x140312);
    TestPrimitive quad = Quad();
    EXPECT_EQ(dot3->PreparePrimitive(sv.gl, quad.binding(), sv.sv.get()), 1);
    ASSERT_NE(quad.bound.vertexbuffer, nullptr);
    EXPECT_EQ(quad.bound.vertexbuffer->GetUsage(), 0x140312);
    std::vector<float> floats = VertexFloats(quad.bound.vertexbuffer);
    ASSERT_EQ(floats.size(), 4u * 14u);
    for (int v = 0; v < 4; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(Slice(floats, 14, v, 8, 6), (std::vector<float>{1, 0, 0, 0, 1, 0}));
    }
    EXPECT_EQ(Slice(floats, 14, 3, 0, 8), (std::vector<float>{1, 1, 0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(Indices(quad.bound.indexbuffer), quad.indices);

    // Texture coordinates running against x and y turn both vectors round.
    TestPrimitive mirrored(6, {0, 0, 0, 2, 0, 0, 0, 2, 0}, {1, 1, 0, 1, 1, 0}, {0, 1, 2});
    dot3->PreparePrimitive(sv.gl, mirrored.binding(), sv.sv.get());
    floats = VertexFloats(mirrored.bound.vertexbuffer);
    ASSERT_EQ(floats.size(), 3u * 14u);
    EXPECT_EQ(Slice(floats, 14, 0, 8, 6), (std::vector<float>{-1, 0, 0, 0, -1, 0}));
}

TEST_F(BufferTest, DegenerateAndForeignTrianglesAddNothing)
{
    auto dot3 = Dot3(0x140312);
    // An indexed strip (kind word 7) through vertices 0-3, then repeated
    // indices to vertex 4, then a triangle naming vertex 9 of 5.
    TestPrimitive strip(7, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 5, 5, 5}, {0, 0, 1, 0, 0, 1, 1, 1, 0, 0},
                        {0, 1, 2, 3, 3, 4, 4, 9});
    dot3->PreparePrimitive(sv.gl, strip.binding(), sv.sv.get());
    std::vector<float> floats = VertexFloats(strip.bound.vertexbuffer);
    ASSERT_EQ(floats.size(), 5u * 14u);
    EXPECT_EQ(Slice(floats, 14, 0, 8, 6), (std::vector<float>{1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(Slice(floats, 14, 4, 8, 6), (std::vector<float>(6, 0.0f)));  // only in degenerate triangles

    // The same indices as a list ("kind word equals 7" only for the strip
    // form) and with two texture sets always as a list.
    TestPrimitive list(6, strip.positions, strip.texcoords, {0, 1, 2, 3, 4, 9, 4});  // a last partial triple
    dot3->PreparePrimitive(sv.gl, list.binding(), sv.sv.get());
    floats = VertexFloats(list.bound.vertexbuffer);
    ASSERT_EQ(floats.size(), 5u * 14u);
    EXPECT_EQ(Slice(floats, 14, 0, 8, 6), (std::vector<float>{1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(Slice(floats, 14, 3, 8, 6), (std::vector<float>(6, 0.0f)));
}

TEST_F(BufferTest, BumpLayoutWithTwoSetsAndWithoutAProgram)
{
    auto wide = Dot3(0x500412);
    TestPrimitive two(7 | 0x2000, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1, 9, 9, 9, 9, 9, 9}, {0, 1, 2});
    wide->PreparePrimitive(sv.gl, two.binding(), sv.sv.get());
    ASSERT_NE(two.bound.vertexbuffer, nullptr);
    EXPECT_EQ(two.bound.vertexbuffer->GetUsage(), 0x500412);
    std::vector<float> floats = VertexFloats(two.bound.vertexbuffer);
    ASSERT_EQ(floats.size(), 3u * 16u);
    EXPECT_EQ(Slice(floats, 16, 1, 0, 16), (std::vector<float>{1, 0, 0, 0, 0, 0, 1, 0, 9, 9, 1, 0, 0, 0, 1, 0}));

    NQdot3Effect plain;  // no program: the plain layouts
    TestPrimitive quad = Quad();
    plain.PreparePrimitive(sv.gl, quad.binding(), sv.sv.get());
    ASSERT_NE(quad.bound.vertexbuffer, nullptr);
    EXPECT_EQ(quad.bound.vertexbuffer->GetUsage(), 274);
}

// ---------------------------------------------------------------------------
// Lookup textures

std::vector<uint8_t> Pixels(NQTexture* texture, size_t bytes)
{
    std::vector<uint8_t> out(bytes);
    EXPECT_EQ(NQGLHeadless_ReadTexture(texture->handle, out.data(), out.size()), long(bytes));
    return out;
}

class LookupTest : public testing::Test {
protected:
    LookupTest() { InitEffectRegistries(); }
    ~LookupTest() override { FreeEffectRegistries(); }

    HeadlessSupervisor sv;
};

TEST_F(LookupTest, SpecularRampsRaiseTheirCoordinateToTheExponent)
{
    for (int exponent : {0, 1, 8}) {
        SCOPED_TRACE(exponent);
        NQTexture* ramp = GetSpecularLookup1D(exponent, sv.gl);
        ASSERT_NE(ramp, nullptr);
        std::vector<uint8_t> texels = Pixels(ramp, 256 * 4);
        for (int i = 0; i < 256; i += 15) {
            uint8_t expected = exponent <= 0 ? 0 : uint8_t(255.0 * std::pow(i / 256.0, exponent));
            EXPECT_EQ(texels[4 * i], expected) << i;
            EXPECT_EQ(texels[4 * i + 3], expected) << i;
        }
        NQTexture* square = GetSpecularLookup2D(exponent, sv.gl);
        ASSERT_NE(square, nullptr);
        texels = Pixels(square, 256 * 256 * 4);
        for (int row = 0; row < 256; row += 51) {
            for (int column = 0; column < 256; column += 85) {
                const uint8_t* t = &texels[4 * (256 * row + column)];
                uint8_t linear = uint8_t(255.0 * column / 256);
                EXPECT_EQ(t[0], linear);
                EXPECT_EQ(t[1], linear);
                EXPECT_EQ(t[2], linear);
                EXPECT_EQ(t[3], exponent <= 0 ? 0 : uint8_t(255.0 * std::pow(row / 256.0, exponent)));
            }
        }
    }
}

TEST_F(LookupTest, RampsAreMadeOncePerExponentAndAgainAfterEviction)
{
    NQTexture* ramp = GetSpecularLookup1D(16, sv.gl);
    ASSERT_NE(ramp, nullptr);
    EXPECT_EQ(GetSpecularLookup1D(16, sv.gl), ramp);
    EXPECT_NE(GetSpecularLookup1D(17, sv.gl), ramp);
    EXPECT_NE(GetSpecularLookup2D(16, sv.gl), ramp);
    ramp->handle = nullptr;  // the renderer lost it
    EXPECT_EQ(GetSpecularLookup1D(16, sv.gl), ramp);
    EXPECT_NE(ramp->handle, nullptr);
    EXPECT_EQ(Pixels(ramp, 1024)[4 * 255], uint8_t(255.0 * std::pow(255 / 256.0, 16)));
    FreeEffectRegistries();
    EXPECT_EQ(GetSpecularLookup1D(16, sv.gl), nullptr);  // outside the registries' lifetime
    EXPECT_EQ(GetSpecularLookup2D(16, sv.gl), nullptr);
}

TEST_F(LookupTest, TheCubeMapHoldsUnitDirectionsAndIsMadeOnce)
{
    NQTexture* cube = GetNormalizationCubeMap(256, 256);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(GetNormalizationCubeMap(16, 16), cube);
    EXPECT_EQ(cube->width, 256);
    EXPECT_EQ(cube->height, 256);
    // The first face, +X: (1, -t, -s) with s and t from -1 to 1.
    std::vector<uint8_t> face = Pixels(cube, 256 * 256 * 4);
    const uint8_t* corner = &face[0];  // s = t = -1: (1, 1, 1)
    const uint8_t diagonal = uint8_t(127.0f * (1 / std::sqrt(3.0f)) + 127.0f);
    EXPECT_EQ(corner[0], diagonal);
    EXPECT_EQ(corner[1], diagonal);
    EXPECT_EQ(corner[2], diagonal);
    EXPECT_EQ(corner[3], 0);
    const uint8_t* last = &face[4 * (256 * 256 - 1)];  // s = t = 1: (1, -1, -1), bytes z, y, x
    const uint8_t low = uint8_t(127.0f * -(1 / std::sqrt(3.0f)) + 127.0f);
    EXPECT_EQ(last[0], low);
    EXPECT_EQ(last[1], low);
    EXPECT_EQ(last[2], diagonal);
    // A renderer that lost its textures: the same record gets its faces again.
    cube->handle = nullptr;
    EXPECT_EQ(GetNormalizationCubeMap(256, 256), cube);
    ASSERT_NE(cube->handle, nullptr);
    EXPECT_EQ(Pixels(cube, 256 * 256 * 4), face);
}

TEST_F(LookupTest, TheCubeMapIsMadeAgainAfterADisplayChange)
{
    NQTexture* cube = GetNormalizationCubeMap(256, 256);
    ASSERT_NE(cube, nullptr);
    std::vector<uint8_t> face = Pixels(cube, 256 * 256 * 4);
    sv->ReloadTextures();  // what a display change runs: every renderer texture is gone
    EXPECT_FALSE(cube->IsLoaded());
    NQGLHeadless_ClearTrace();
    EXPECT_EQ(GetNormalizationCubeMap(256, 256), cube);
    ASSERT_TRUE(cube->IsLoaded());
    EXPECT_EQ(effecttest::TraceStarting("CreateTexture 256x256 0xe8000014").size(), 1u);
    EXPECT_EQ(Pixels(cube, 256 * 256 * 4), face);
}

} // namespace
