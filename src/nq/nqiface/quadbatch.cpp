// 2D quad batches (see quadbatch.h).
#include "nq/nqiface/quadbatch.h"

#include <cstring>

#include "nq/nqiface/nqwnd.h"
#include "nq/supervisor/nqgl.h"

namespace {

// The value is kept as it stands and copied into every batch's material by Init.
constexpr uint32_t kQuadBatchMaterialFlags = 45;

}  // namespace

// Resets a batch for a new filling. The record points at the batch's own material, which stays put
// because the list holds batches through unique_ptr. clear() keeps the arrays' capacity, and built
// = 0 makes DrawBatch rebuild.
void Init(QuadBatch* batch, NQTexture* texture)
{
    memset(&batch->material, 0, sizeof batch->material);
    batch->material.texturemap = texture;
    batch->material.flags = kQuadBatchMaterialFlags;
    memset(&batch->primitive, 0, sizeof batch->primitive);
    batch->primitive.material = &batch->material;
    batch->primitive.kind = kQuadBatchKind;
    batch->built = 0;
    batch->positions.clear();
    batch->indices.clear();
    batch->texcoords.clear();
    batch->colours.clear();
}

// Set aside in reverse, so that the next filling takes the first batch back
// first and each batch meets arrays of about its own earlier size.
void QuadBatchList::Clear()
{
    for (auto it = batches.rbegin(); it != batches.rend(); ++it)
        spare.push_back(std::move(*it));
    // The moved-from pointers left in batches are null and are dropped here. The spare batches
    // keep their old quads until GetBatch runs Init on them.
    batches.clear();
}

QuadBatch* GetBatch(QuadBatchList* list, NQTexture* texture)
{
    if (!list->batches.empty()) {
        QuadBatch* last = list->batches.back().get();
        // Only the list's last batch is checked. For example, batches [tex A, tex B] with A asked
        // for again give a new third batch, so B's quads are still drawn before the later A quads.
        if (last->material.texturemap == texture && last->VertexCount() < kQuadBatchMaxVertices)
            return last;
    }
    if (list->spare.empty())
        list->batches.push_back(std::make_unique<QuadBatch>());
    else {
        // After Clear of [A, B, C], spare is [C, B, A], so the first batch taken back is A.
        list->batches.push_back(std::move(list->spare.back()));
        list->spare.pop_back();
    }
    QuadBatch* batch = list->batches.back().get();
    Init(batch, texture);
    return batch;
}

bool AddQuad(QuadBatch* batch, const float* colour, const float* clip, float x0, float y0, float x1, float y1,
             float u0, float v0, float u1, float v1)
{
    // Written as !(alpha > 0) so that a NaN alpha is rejected too.
    if (!(colour[3] > 0))
        return false;
    const float rect[4] = {x0, y0, x1, y1};
    const float tex[4] = {u0, v0, u1, v1};
    float positions[4][3] = {};
    float texcoords[4][2] = {};
    ClipQuadFan(rect, tex, clip, positions, texcoords);
    // Fan order: top-left, top-right, bottom-right, bottom-left.
    if (positions[0][0] > positions[1][0] || positions[0][1] > positions[3][1])
        return false;
    // The number of vertices before this quad; the new quad's indices start there.
    size_t n = batch->positions.size() / 3;
    for (int v = 0; v < 4; ++v) {
        batch->positions.insert(batch->positions.end(), {positions[v][0], positions[v][1], 0.0f});
        batch->texcoords.insert(batch->texcoords.end(), {texcoords[v][0], texcoords[v][1]});
        batch->colours.insert(batch->colours.end(), colour, colour + 4);
    }
    uint16_t i = static_cast<uint16_t>(n);
    // Two triangles share the diagonal from the first corner to the third. For n = 8 the indices
    // are 8, 9, 10, 8, 10, 11.
    batch->indices.insert(batch->indices.end(), {i, uint16_t(i + 1), uint16_t(i + 2), i, uint16_t(i + 2),
                                                 uint16_t(i + 3)});
    // insert may reallocate the arrays, so the record's pointers must be taken again before
    // drawing.
    batch->built = 0;
    return true;
}

void Build(QuadBatch* batch)
{
    NQTriangleArray& t = batch->primitive.data.trianglearray;
    // These pointers stay valid only until the next insert into the arrays, which is why AddQuad
    // clears built.
    t.vertex = batch->positions.empty() ? nullptr : batch->positions.data();
    t.colour = batch->colours.empty() ? nullptr : batch->colours.data();
    t.texcoord = batch->texcoords.empty() ? nullptr : batch->texcoords.data();
    t.normal = nullptr;
    t.numindices = static_cast<int>(batch->indices.size());
    t.index = batch->indices.empty() ? nullptr : batch->indices.data();
    batch->primitive.count = batch->VertexCount();
    batch->built = 1;
}

void DrawBatch(QuadBatch* batch, NQGL* gl)
{
    if (!batch->built)
        Build(batch);
    // A batch with no quads, or a null gl, is still marked built but draws nothing.
    if (batch->primitive.count <= 0 || !gl)
        return;
    gl->SetMaterial(batch->material.LoadTextures());
    gl->DrawPrimitive(&batch->primitive, 1);
}

void DrawAll(QuadBatchList* list, NQGL* gl)
{
    for (auto& batch : list->batches)
        DrawBatch(batch.get(), gl);
}

void Destroy(QuadBatch* batch)
{
    // Swapping with an empty vector frees the capacity, which clear() in Init keeps.
    std::vector<float>().swap(batch->positions);
    std::vector<uint16_t>().swap(batch->indices);
    std::vector<float>().swap(batch->texcoords);
    std::vector<float>().swap(batch->colours);
    batch->built = 0;
}
