/*
 * Queues flares as point sprites, one fixed-capacity batch per material, and draws each batch as
 * one point primitive. AddFlare either draws a flare at once (immediate mode) or appends it to its
 * material's batch, drawing the batch early when it is full. Render draws what is queued and
 * Animate empties the batches again, so a frame adds, then renders, then animates. One instance
 * lives in a global made and deleted by the free functions.
 */
#include "nq/supervisor/allflares.h"

#include <cstring>

#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"

namespace {

// Null until CreateAllFlares and again after DeleteAllFlares.
AllFlares* g_allFlares = nullptr;

// Zeroes the record and points it at the caller's arrays. The count stays 0 for the caller to set.
void SetPoints(NQPrimitive* primitive, NQMaterial* material, float* positions, float* colours, float* sizes,
               uint32_t* extras)
{
    std::memset(primitive, 0, sizeof *primitive);
    primitive->material = material;
    primitive->kind = NQPRIM_POINTS;
    primitive->data.texturedpoint.position = positions;
    primitive->data.texturedpoint.color = colours;
    primitive->data.texturedpoint.defaultsize = 1.0f;
    primitive->data.texturedpoint.size = sizes;
    primitive->data.texturedpoint.extra = extras;
}

} // namespace

AllFlares* GetAllFlares()
{
    return g_allFlares;
}

void CreateAllFlares()
{
    // A second call keeps the existing instance.
    if (!g_allFlares)
        g_allFlares = new AllFlares;
}

void DeleteAllFlares()
{
    delete g_allFlares;
    g_allFlares = nullptr;
}

AllFlares::~AllFlares()
{
    // Only a named material carries the reference the batch took; an
    // unnamed one belongs to its maker and is not destroyed here.
    NQSupervisor* sv = CurrentSupervisor();
    for (auto& entry : m_batches) {
        if (sv && entry.first && entry.first->name)
            sv->ReleaseMaterial(entry.first);
        delete entry.second;
    }
}

void AllFlares::Draw(NQGL* gl, NQPrimitive* primitive)
{
    gl->SetMaterial(primitive->material ? primitive->material->LoadTextures() : nullptr);
    gl->DrawPrimitive(primitive, 1);
}

void AllFlares::AddFlare(NQGL* gl, int, NQMaterial* material, const GVector& position, const float colour[4],
                         float size, uint32_t extra)
{
    // The arrays live on the stack and are drawn before return. Nothing is queued and no material
    // reference is taken.
    if (m_immediate) {
        float p[3] = {position.x, position.y, position.z};
        float c[4] = {colour[0], colour[1], colour[2], colour[3]};
        NQPrimitive single;
        SetPoints(&single, material, p, c, &size, &extra);
        single.count = 1;
        Draw(gl, &single);
        return;
    }
    // operator[] inserts a null entry for a new material. The reference lets the new batch be
    // stored in the map.
    Batch*& batch = m_batches[material];
    if (!batch) {
        batch = new Batch;
        SetPoints(&batch->primitive, material, batch->positions, batch->colours, batch->sizes, batch->extras);
        if (NQSupervisor* sv = CurrentSupervisor())
            sv->AddMaterialRef(material);
    }
    int& count = batch->primitive.count;
    // A full batch is drawn mid-frame and restarted, so the new flare becomes the first of the
    // next run.
    if (count >= kBatchCapacity) {
        Draw(gl, &batch->primitive);
        count = 0;
    }
    std::memcpy(&batch->positions[3 * count], &position.x, 3 * sizeof(float));
    std::memcpy(&batch->colours[4 * count], colour, 4 * sizeof(float));
    batch->sizes[count] = size;
    batch->extras[count] = extra;
    ++count;
}

void AllFlares::Render(NQGL* gl, int)
{
    // Counts are left as they are; only Animate resets them.
    for (auto& entry : m_batches)
        if (entry.second->primitive.count != 0)
            Draw(gl, &entry.second->primitive);
}

void AllFlares::Animate(float)
{
    // The batches and their material references stay; only the counts drop to 0.
    for (auto& entry : m_batches)
        entry.second->primitive.count = 0;
}

int AllFlares::QueuedCount(NQMaterial* material) const
{
    // find does not insert, unlike operator[] in AddFlare, so an unknown material gives 0.
    auto found = m_batches.find(material);
    return found == m_batches.end() ? 0 : found->second->primitive.count;
}
