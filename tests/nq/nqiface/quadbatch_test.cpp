// Quad batches: one batch per run of a texture, clipping, transparent
// colours, the vertex limit and the draw record.
#include "nq/nqiface/quadbatch.h"

#include <gtest/gtest.h>

#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supervisorhooks.h"

namespace {

// kClip reads as left, top, right, bottom, and AddQuad takes the colour, the clip, the quad's x0,
// y0, x1, y1 and then its u0, v0, u1, v1; the cut test below moves the clip's first value to 10
// and the quad's left edge follows it.
const float kWhite[4] = {1, 1, 1, 1};
const float kClip[4] = {0, 0, 100, 100};

// GetBatch reuses only the list's last batch, and only while its texture matches; going back to
// page 0 after page 1 opens a third batch instead of returning to the first, so the quads keep
// their drawing order.
TEST(QuadBatch, TextureRunsMakeBatchesInDrawingOrder)
{
    NQTexture pages[2] = {};
    QuadBatchList list;
    int sequence[] = {0, 0, 0, 1, 0, 0};
    for (int page : sequence)
        EXPECT_TRUE(AddQuad(GetBatch(&list, &pages[page]), kWhite, kClip, 0, 0, 10, 10, 0, 0, 1, 1));
    ASSERT_EQ(list.batches.size(), 3u);
    EXPECT_EQ(list.batches[0]->material.texturemap, &pages[0]);
    EXPECT_EQ(list.batches[1]->material.texturemap, &pages[1]);
    EXPECT_EQ(list.batches[2]->material.texturemap, &pages[0]);
    // Three quads of four vertices each make 12.
    EXPECT_EQ(list.batches[0]->VertexCount(), 12);
    EXPECT_EQ(list.batches[0]->material.flags, 45u);
    EXPECT_EQ(list.batches[0]->primitive.kind, kQuadBatchKind);
    // The primitive points at the material inside the same batch, so a batch must not move in
    // memory; the list holds each batch through a pointer.
    EXPECT_EQ(list.batches[0]->primitive.material, &list.batches[0]->material);
    // Each quad adds two triangles sharing the diagonal from its first to its third vertex: base,
    // base+1, base+2 and base, base+2, base+3, with base stepping by 4.
    const std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11};
    EXPECT_EQ(list.batches[0]->indices, indices);
}

TEST(QuadBatch, ClippingTransparencyAndEmptyQuads)
{
    // A quad touching the clip's right edge at x = 100 still counts, even with zero width, while
    // any alpha at or below zero rejects an otherwise inside quad.
    struct Case {
        const char* name;
        float alpha;
        float rect[4];
        bool added;
    } cases[] = {
        {"inside", 1, {10, 10, 20, 20}, true},
        {"entirely outside", 1, {110, 10, 120, 20}, false},
        {"zero width on the clip edge", 1, {100, 10, 100, 20}, true},
        {"transparent", 0, {10, 10, 20, 20}, false},
        {"negative alpha", -0.5f, {10, 10, 20, 20}, false},
        {"below the clip", 1, {10, 120, 20, 130}, false},
    };
    // Each case gets a fresh untextured batch, so a rejected quad must leave both the vertex and
    // the index arrays empty.
    for (const Case& c : cases) {
        QuadBatch batch;
        Init(&batch, nullptr);
        float colour[4] = {1, 1, 1, c.alpha};
        EXPECT_EQ(AddQuad(&batch, colour, kClip, c.rect[0], c.rect[1], c.rect[2], c.rect[3], 0, 0, 1, 1), c.added)
            << c.name;
        EXPECT_EQ(batch.VertexCount(), c.added ? 4 : 0) << c.name;
        EXPECT_EQ(batch.indices.size(), c.added ? 6u : 0u) << c.name;
    }
}

TEST(QuadBatch, CutQuadKeepsItsTexelsInPlace)
{
    QuadBatch batch;
    Init(&batch, nullptr);
    // Half of the quad lies left of the clip: the texture is cut at its middle.
    const float clip[4] = {10, 0, 100, 100};
    // The quad spans x 0..20 with u 0..1; cut at x = 10, u becomes 0 + (10 - 0) / (20 - 0) × 1 =
    // 0.5, so the visible half shows the texels it would show uncut.
    ASSERT_TRUE(AddQuad(&batch, kWhite, clip, 0, 0, 20, 10, 0, 0, 1, 1));
    // Positions hold three floats per vertex and texcoords two, so index 3 and index 2 are the
    // second vertex's x and u.
    EXPECT_FLOAT_EQ(batch.positions[0], 10);    // top-left
    EXPECT_FLOAT_EQ(batch.texcoords[0], 0.5f);
    EXPECT_FLOAT_EQ(batch.positions[3], 20);    // top-right
    EXPECT_FLOAT_EQ(batch.texcoords[2], 1.0f);
    // Colours hold four floats per vertex; index 3 is the first vertex's alpha, taken from kWhite.
    EXPECT_FLOAT_EQ(batch.colours[3], 1.0f);
}

TEST(QuadBatch, FullBatchIsClosedAtTheVertexLimit)
{
    NQTexture page{};
    QuadBatchList list;
    int quads = kQuadBatchMaxVertices / 4 + 1;   // the last one reaches past 65530
    // Every quad asks GetBatch for the same page, so the last batch is reused until it is full.
    for (int i = 0; i < quads; ++i)
        AddQuad(GetBatch(&list, &page), kWhite, kClip, 0, 0, 1, 1, 0, 0, 1, 1);
    // A full batch is only closed at the next GetBatch, so the batch that crosses
    // kQuadBatchMaxVertices keeps the quad that crossed it; the bound below 65534 keeps its
    // indices within uint16_t.
    ASSERT_EQ(list.batches.size(), 1u);
    EXPECT_EQ(list.batches[0]->VertexCount(), quads * 4);
    EXPECT_GE(list.batches[0]->VertexCount(), kQuadBatchMaxVertices);
    EXPECT_LT(list.batches[0]->VertexCount(), 65534);
    // The last batch is now at or past the limit, so GetBatch opens a second one even for the same
    // texture, and its indices start again at 0.
    AddQuad(GetBatch(&list, &page), kWhite, kClip, 0, 0, 1, 1, 0, 0, 1, 1);
    ASSERT_EQ(list.batches.size(), 2u);
    EXPECT_EQ(list.batches[1]->VertexCount(), 4);
    EXPECT_EQ(list.batches[1]->indices[0], 0);
}

// An emptied list hands its batches out again with their arrays' capacity,
// in their old order, so a text laid out again does not allocate anew.
TEST(QuadBatch, EmptiedListReusesItsBatchesWithTheirCapacity)
{
    NQTexture pages[2] = {};
    QuadBatchList list;
    // 300 quads grow the first batch's arrays; the quad on page 1 then adds a second batch.
    for (int i = 0; i < 300; ++i)
        AddQuad(GetBatch(&list, &pages[0]), kWhite, kClip, 0, 0, 10, 10, 0, 0, 1, 1);
    AddQuad(GetBatch(&list, &pages[1]), kWhite, kClip, 0, 0, 10, 10, 0, 0, 1, 1);
    const size_t positions = list.batches[0]->positions.capacity(), colours = list.batches[0]->colours.capacity();
    list.Clear();
    EXPECT_TRUE(list.batches.empty());
    // The first batch handed out after Clear is the old first one, re-pointed at pages[1] with
    // empty arrays, which is why its capacity is compared with the one saved after 300 quads.
    QuadBatch* first = GetBatch(&list, &pages[1]);
    EXPECT_EQ(first->VertexCount(), 0);
    EXPECT_TRUE(first->indices.empty() && first->texcoords.empty() && first->colours.empty());
    EXPECT_EQ(first->material.texturemap, &pages[1]);
    EXPECT_EQ(first->primitive.material, &first->material);
    EXPECT_GE(first->positions.capacity(), positions);
    EXPECT_GE(first->colours.capacity(), colours);
    EXPECT_TRUE(AddQuad(first, kWhite, kClip, 0, 0, 10, 10, 0, 0, 1, 1));
    EXPECT_EQ(first->indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    // Only the batch handed out is back in the list; the other waits for a later GetBatch.
    EXPECT_EQ(list.batches.size(), 1u);
}

// One draw call per batch, with the batch's material first; a batch filled
// again after a draw is built again.
TEST(QuadBatch, EachBatchIsOneDrawCall)
{
    // An empty hooks object is installed for the length of the test and unset at its end, since it
    // lives on this test's stack.
    struct Screen : NQSupervisorHooks {
    } screen;
    SetSupervisorHooks(&screen);
    // The driver is reset before tracing starts, and the trace is cleared again after setup so
    // only the draws below are compared.
    NQGLHeadless_Reset();
    NQGLHeadless_SetTraceEnabled(1);
    NQGL* gl = static_cast<NQGL*>(NQGLHeadlessRecord()->instantiate(nullptr));
    NQTexture pages[2] = {};
    QuadBatchList list;
    // Pages 0, 1, 1 make two batches of 4 and 8 vertices.
    for (int page : {0, 1, 1})
        AddQuad(GetBatch(&list, &pages[page]), kWhite, kClip, 0, 0, 10, 10, 0, 0, 1, 1);
    // A batch with no quads gives no SetMaterial or DrawPrimitive line at all.
    QuadBatch empty;
    Init(&empty, &pages[0]);
    NQGLHeadless_ClearTrace();
    DrawAll(&list, gl);
    DrawBatch(&empty, gl);
    // Batch 0 grows to 8 vertices after it was drawn; DrawBatch rebuilds its primitive, so the
    // third draw and primitive.count both show 8.
    AddQuad(list.batches[0].get(), kWhite, kClip, 0, 0, 5, 5, 0, 0, 1, 1);
    DrawBatch(list.batches[0].get(), gl);
    std::vector<std::string> draws;
    for (const std::string& line : NQGLHeadlessTraceLines(NQGLHeadless_CopyTrace))
        if (line.rfind("DrawPrimitive", 0) == 0 || line.rfind("SetMaterial", 0) == 0)
            draws.push_back(line.substr(0, line.find(" #")));
    EXPECT_EQ(draws, (std::vector<std::string>{"SetMaterial material", "DrawPrimitive 0x4006 4",
                                                "SetMaterial material", "DrawPrimitive 0x4006 8",
                                                "SetMaterial material", "DrawPrimitive 0x4006 8"}));
    EXPECT_EQ(list.batches[0]->primitive.count, 8);
    NQGLHeadlessRecord()->destroy(gl);
    SetSupervisorHooks(nullptr);
}

}  // namespace
