// Primitive drawing: the primitive lists and their render-state sort, the
// instance batch, RenderPrimitive, RenderPrimitiveFX and
// render_prim_container.
//
// Instancing: consecutive pairs of one primitive are collected on a batch
// record; only the first instance of a batch sets programs, material flags
// and material, later ones only pass their instance index to the programs.
// The batch is drawn with one DrawBuffers(..., count) when the limit is
// reached, another primitive arrives, or the container ends:
//   limit 32, 40 instances of one primitive -> DrawBuffers 32, DrawBuffers 8
#include <algorithm>
#include <atomic>

#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/nqeffect.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/nqmesh.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/nqprimitive.h"
#include "nq/supervisor/superrender.h"
#include "nq/supervisor/supershadow.h"
#include "nq/supervisor/supervisor.h"
#include "nq/supervisor/supervisorhooks.h"

namespace {

// Passed with __LINE__ to NQAssertFail when a drawable pair has no object.
constexpr const char* kSourcePath = "nq/supervisor/superrender";

// Written by the game thread and the shadow workers; only a statistic.
std::atomic<unsigned> g_largestBatch{0};
// Used when neither the caller nor the driver has a batch.
thread_local NQInstanceBatch g_fallbackBatch;

// Where a list entry lives, for its removal.
struct PrimHandle {
    // The list the entry was placed in by Add, so Remove erases it from that same list.
    NQPrimList* list;
    // Set by Add to begin() just after emplace_front, so it names the entry that Add created.
    NQPrimList::iterator it;
};

template <class T>
int Order(T a, T b)
{
    // A three-way result using only operator<: Order(3, 5) is -1, Order(5, 3) is 1 and equal
    // values give 0. It serves every sort key here: bools, flags, floats and pointers.
    return a < b ? -1 : (b < a ? 1 : 0);
}

template <class T>
int OrderPresence(const T* a, const T* b)
{
    // Since false < true, a null pointer sorts before a non-null one, and two nulls or two
    // non-nulls tie.
    return Order(a != nullptr, b != nullptr);
}

const NQMaterial& MaterialOf(const NQPrimitive* p)
{
    // A value-initialised material stands in for a primitive without one, so such primitives can
    // be sorted and classified without null checks.
    static const NQMaterial kNone{};
    return p->material ? *p->material : kNone;
}

const float* PositionArray(const NQPrimitive* p)
{
    return p->data.trianglearray.vertex;  // the first array of every layout
}

int CompareVertexBuffers(NQGLVB* a, NQGLVB* b)
{
    // Usage is compared only when both buffers exist; otherwise, or on equal usage, the buffer
    // addresses decide.
    if (a && b)
        if (int r = Order(a->GetUsage(), b->GetUsage()))
            return r;
    return Order(a, b);
}

// Same material: the draws can only differ in their buffers.
int CompareSameMaterial(const NQOPrimitive* a, const NQOPrimitive* b)
{
    // The same vertex buffer, primitive and index buffer give the same draw.
    if (a->vertexbuffer == b->vertexbuffer && a->primitive == b->primitive && a->indexbuffer == b->indexbuffer)
        return 0;
    const float* pa = PositionArray(a->primitive);
    // Two primitives sharing one position array also count as the same draw, even when their
    // buffers differ.
    if (pa && pa == PositionArray(b->primitive))
        return 0;
    return CompareVertexBuffers(a->vertexbuffer, b->vertexbuffer);
}

unsigned TextureMask(const NQMaterial& m)
{
    const NQTexture* slots[8] = {m.texturemap, m.bumpmap, m.illummap, m.envmap,
                                 m.texture5,   m.texture6, m.texture7, m.texture8};
    unsigned mask = 0;
    // Bit i is set when slot i holds a texture: a texturemap plus an envmap gives 1 + 8 = 9.
    for (int i = 0; i < 8; ++i)
        if (slots[i])
            mask |= 1u << i;
    return mask;
}

int CompareTextures(const NQMaterial& a, const NQMaterial& b)
{
    // Materials are first grouped by which slots they use, and only then by the texture in each
    // slot, in slot order.
    if (int r = Order(TextureMask(a), TextureMask(b)))
        return r;
    const NQTexture* sa[8] = {a.texturemap, a.bumpmap, a.illummap, a.envmap,
                              a.texture5,   a.texture6, a.texture7, a.texture8};
    const NQTexture* sb[8] = {b.texturemap, b.bumpmap, b.illummap, b.envmap,
                              b.texture5,   b.texture6, b.texture7, b.texture8};
    for (int i = 0; i < 8; ++i)
        if (int r = Order(sa[i], sb[i]))
            return r;
    return 0;
}

int CompareBufferKeys(const NQOPrimitive* a, const NQOPrimitive* b)
{
    if (int r = OrderPresence(a->vertexbuffer, b->vertexbuffer))
        return r;
    // The presence check above already returned unless both or neither have a vertex buffer, so
    // b's buffer is non-null here too.
    if (a->vertexbuffer)
        if (int r = Order(a->vertexbuffer->Reserved(), b->vertexbuffer->Reserved()))
            return r;
    if (int r = OrderPresence(a->indexbuffer, b->indexbuffer))
        return r;
    if (a->indexbuffer)
        return Order(a->indexbuffer->Reserved(), b->indexbuffer->Reserved());
    return 0;
}

int CompareMaterials(const NQMaterial& ma, const NQMaterial& mb)
{
    // Background-buffer materials separate first, then fragment and vertex programs, so draws
    // sharing programs end up next to each other.
    if (int r = Order(ma.flags & NQMAT_BGBUFFER, mb.flags & NQMAT_BGBUFFER))
        return r;
    if (int r = Order(ma.fragmentprogram, mb.fragmentprogram))
        return r;
    return Order(ma.vertexprogram, mb.vertexprogram);
}

NQSupervisor* Sv()
{
    return CurrentSupervisor();
}

int CameraFogRelation()
{
    NQSupervisor* sv = Sv();
    // Relation 0 when there is no current supervisor.
    return sv ? sv->m_cameraFogRelation : 0;
}

NQInstanceBatch* ResolveBatch(NQGL* gl, NQInstanceBatch* batch)
{
    // Order of preference: the caller's batch, then one registered with the driver through
    // NQGL_CONTROL_SET_POINTER, then this thread's fallback.
    if (batch)
        return batch;
    void* registered = nullptr;
    gl->Control(NQGL_CONTROL_GET_POINTER, &registered);
    return registered ? static_cast<NQInstanceBatch*>(registered) : &g_fallbackBatch;
}

// Flushes when the batch cannot take this primitive; the instance index of
// the next draw (0 without instancing).
unsigned PrepareBatch(NQGL* gl, NQInstanceBatch* batch, int limit, const NQPrimitive* primitive)
{
    if (!batch)
        return 0;
    // For example, with 3 instances of P pending, another P returns 3 and joins them; a Q flushes
    // the three and returns 0, as does any draw when the limit is 1.
    if (batch->count && (limit == 1 || batch->primitive != primitive))
        FlushInstanceBatch(gl, batch);
    return batch->count;
}

// Draws at once, or appends to the batch and flushes it at the limit.
void DrawOrAppend(NQGL* gl, NQInstanceBatch* batch, int limit, NQPrimitive* primitive, const NQOPrimitive* source)
{
    if (!batch) {
        // Without a batch every draw goes out alone, with a count of 1.
        gl->DrawBuffers(source->vertexbuffer, source->indexbuffer, primitive, 1);
        return;
    }
    batch->count++;
    // Primitive and source are taken from the newest instance; PrepareBatch has already made sure
    // the primitive is the same one.
    batch->primitive = primitive;
    batch->source = source;
    // With limit 32 the 32nd append draws all 32 and empties the batch, so the 33rd starts again
    // at index 0.
    if (int(batch->count) >= limit)
        FlushInstanceBatch(gl, batch);
}

void ClearPrograms(NQGL* gl)
{
    gl->SetFragmentProgram(nullptr);
    gl->SetVertexProgram(nullptr);
    gl->SetProgram(nullptr);
}

NQGLEffect* ProgramOf(NQEffect* effect)
{
    return effect ? effect->m_program : nullptr;
}

void ApplyPrograms(NQGL* gl, NQMaterial* material, unsigned n)
{
    // A linked program takes precedence; a material with only one of the two separate programs
    // gets none applied. Apply runs for every instance with its index, but binding happens only at
    // index 0.
    if (NQEffect* linked = material->linkedprogram) {
        linked->Apply(gl, material, int(n));
        if (n == 0)
            gl->SetProgram(linked->m_program);
    } else if (material->fragmentprogram && material->vertexprogram) {
        material->fragmentprogram->Apply(gl, material, int(n));
        material->vertexprogram->Apply(gl, material, int(n));
        if (n == 0) {
            gl->SetFragmentProgram(ProgramOf(material->fragmentprogram));
            gl->SetVertexProgram(ProgramOf(material->vertexprogram));
        }
    }
}

int InstanceLimit(const NQMaterial* material)
{
    // The linked program's capacity, else the vertex program's; 1 without programs, which makes
    // every draw flush at once.
    if (material->linkedprogram)
        return material->linkedprogram->m_instanceCapacity;
    if (material->fragmentprogram && material->vertexprogram)
        return material->vertexprogram->m_instanceCapacity;
    return 1;
}

bool CopiesTint(const NQMaterial& m)
{
    return (m.flags & (NQMAT_OBJECT_FACTOR | NQMAT_OBJECT_FACTOR_ALT)) != 0;
}

// The material a plain draw hands the driver; a driver may keep the pointer
// until the next SetMaterial, so it outlives the call.
thread_local NQMaterial g_plainCopy;

void DrawPlain(const NQOPrimitive* binding, NQMeshObject* object, unsigned n, NQGL* gl)
{
    NQPrimitive* primitive = binding->primitive;
    if (!primitive->material)
        return;
    // The tint goes into this copy, not into the shared material.
    g_plainCopy = *primitive->material;
    if (object && CopiesTint(g_plainCopy))
        std::copy(object->m_tint, object->m_tint + 4, g_plainCopy.factor);
    // Reached only through RenderPrimitiveFX with a limit of 1, where PrepareBatch has flushed and
    // returned 0, so the state is always set here.
    if (n == 0) {
        ClearPrograms(gl);
        gl->SetMaterial(g_plainCopy.LoadTextures());
    }
    const NQOPrimitive* source = binding->BufferSource();
    gl->DrawBuffers(source->vertexbuffer, source->indexbuffer, primitive, 1);
}

bool MaterialUsesLights(const NQMaterial* m)
{
    // A material needs lights when any of its three programs has light arrays.
    auto uses = [](const NQEffect* e) { return e && e->m_lightArrays; };
    return m && (uses(m->fragmentprogram) || uses(m->linkedprogram) || uses(m->vertexprogram));
}

// The light list the programs read for this draw, gathered when empty.
void SelectLights(NQSupervisor* sv, NQMeshObject* object, NQGL* gl)
{
    // Holds the lights of draws without a mesh-object root, and is cleared before each such
    // gather.
    static thread_local NQLightList looseLights;
    if (!object) {
        Matrix4 model;
        gl->GetMatrix(&model);
        // The translation column of the current model matrix: the draw's world position when there
        // is no object.
        GVector at = {model.m[3], model.m[7], model.m[11]};
        looseLights.clear();
        sv->GatherLights(&at, &looseLights, nullptr, 0);
        sv->m_currentLights = &looseLights;
        return;
    }
    NQ3DObject* top = object;
    // Lights belong to the topmost ancestor, so all parts of one object share one list.
    while (top->m_parent)
        top = top->m_parent;
    auto* root = dynamic_cast<NQMeshObject*>(top);
    NQLightList* list = root ? &root->m_lights : &looseLights;
    if (!root)
        looseLights.clear();
    // A root's list is gathered only while it is empty, so later primitives of the same object
    // reuse it.
    if (list->empty()) {
        GVector at = top->WorldPosition();
        // A radius of 0 when there is no root or no current level.
        float radius = root && root->m_currentlevel ? root->m_currentlevel->m_radius : 0;
        sv->GatherLights(&at, list, root, radius);
    }
    sv->m_currentLights = list;
}

void DrawWithFX(const NQOPrimitive* binding, NQMeshObject* object, NQInstanceBatch* batch, unsigned n, int mode,
                NQGL* gl)
{
    NQFrameHooks* fx = GetFrameHooks();
    NQPrimitive* primitive = binding->primitive;
    NQMaterial* material = primitive->material;
    NQSupervisor* sv = Sv();
    if (mode == NQGL_RENDER_NORMAL && sv && MaterialUsesLights(material))
        SelectLights(sv, object, gl);
    if (object) {
        // Unlike DrawPlain, the tint is written into the primitive's own material, where the FX
        // passes can read it.
        if (material && CopiesTint(*material))
            std::copy(object->m_tint, object->m_tint + 4, material->factor);
        fx->FXSetObjectConstants(binding->fxmaterial, object, mode, gl);
        fx->FXSetAge(binding->fxmaterial, object->m_age);
    }
    const NQOPrimitive* source = binding->BufferSource();
    // Passes run until FXBeginPass refuses; each pass appends one instance, with FXPassCount as
    // the batch limit.
    for (int pass = 0; fx->FXBeginPass(binding->fxmaterial, gl, pass, mode, int(n)); ++pass) {
        DrawOrAppend(gl, batch, fx->FXPassCount(binding->fxmaterial, mode), primitive, source);
        fx->FXEndPass(binding->fxmaterial, gl, mode);
    }
}

void DrawEdgesOf(const NQOPrimitive* binding, NQMeshObject* object, NQGL* gl)
{
    const NQPrimitive* primitive = binding->primitive;
    // Blended materials draw no edges.
    if (primitive->material && (primitive->material->flags & NQMAT_BLENDED))
        return;
    NQMaterial* lines = EdgeLineMaterial();
    // The shared line material is reset to full alpha and programs are cleared; the vertex weights
    // then give each line its alpha. Lines reach the screen only when the edge batch fills or is
    // flushed.
    lines->diffuse[3] = 1.0f;
    gl->SetFragmentProgram(nullptr);
    gl->SetVertexProgram(nullptr);
    gl->SetMaterial(lines);
    DrawEdgeLines(gl, primitive, object);
}

bool HasIndexList(const NQPrimitive* p)
{
    // Only these kinds carry an index list, so only their index count is checked before drawing.
    return p->Kind() == NQPRIM_TRIANGLES || p->Kind() == NQPRIM_INDEXED_STRIP;
}

} // namespace

NQPrimLists::~NQPrimLists()
{
    // Handles still held by mesh objects are theirs to give back; the
    // entries go with the lists.
}

void* NQPrimLists::Add(const NQOPrimitive* binding, NQMeshObject* object)
{
    const NQMaterial& m = MaterialOf(binding->primitive);
    // Background-buffer takes precedence over blended, and anything else is opaque; a primitive
    // without a material has flags 0 and lands in opaque.
    NQPrimList* list = (m.flags & NQMAT_BGBUFFER) ? &bgcopy : (m.flags & NQMAT_BLENDED) ? &blended : &opaque;
    list->emplace_front(binding, object);
    // The handle is heap-allocated, and the caller must hand it to Remove exactly once.
    return new PrimHandle{list, list->begin()};
}

void NQPrimLists::Remove(void* handle)
{
    auto* h = static_cast<PrimHandle*>(handle);
    // A null handle is ignored.
    if (!h)
        return;
    h->list->erase(h->it);
    delete h;
}

void FlushInstanceBatch(NQGL* gl, NQInstanceBatch* batch)
{
    // An empty batch draws nothing, so the flush at the end of a container costs nothing when the
    // last draw already flushed.
    if (!batch->count)
        return;
    unsigned seen = g_largestBatch.load(std::memory_order_relaxed);
    // A failed compare_exchange_weak reloads seen; the loop stops once the stored value is at
    // least this count. For example, stored 20 and count 32 stores 32, but if another thread has
    // stored 40 nothing changes.
    while (batch->count > seen && !g_largestBatch.compare_exchange_weak(seen, batch->count))
        ;
    const NQOPrimitive* source = batch->source;
    gl->DrawBuffers(source ? source->vertexbuffer : nullptr, source ? source->indexbuffer : nullptr,
                    batch->primitive, int(batch->count));
    *batch = NQInstanceBatch{};
}

unsigned LargestInstanceBatch()
{
    return g_largestBatch.load(std::memory_order_relaxed);
}

void SetLargestInstanceBatch(unsigned count)
{
    g_largestBatch.store(count, std::memory_order_relaxed);
}

bool PassesFogFilter(int cameraRelation, int objectRelation)
{
    // Camera relation 0 or 1 admits objects with relation up to 1; any other camera relation
    // admits every object except those with relation 0. Camera 2 with object 0 fails, and camera 0
    // with object 2 fails.
    return cameraRelation <= 1 ? objectRelation <= 1 : objectRelation != 0;
}

int CompareRenderState(const NQOPrimitive* a, const NQOPrimitive* b)
{
    if (int r = OrderPresence(a->primitive, b->primitive))
        return r;
    // Two pairs without primitives are equal.
    if (!a->primitive)
        return 0;
    // The same material pointer, including both null, leaves only the buffers to compare.
    if (a->primitive->material == b->primitive->material)
        return CompareSameMaterial(a, b);
    const NQMaterial& ma = MaterialOf(a->primitive);
    const NQMaterial& mb = MaterialOf(b->primitive);
    // Key order: background flag and programs, buffer presence and reserve values, flags,
    // textures, illumination, specular power, then vertex buffer.
    if (int r = CompareMaterials(ma, mb))
        return r;
    if (int r = CompareBufferKeys(a, b))
        return r;
    if (int r = Order(ma.flags, mb.flags))
        return r;
    if (int r = CompareTextures(ma, mb))
        return r;
    if (int r = Order(ma.illumination, mb.illumination))
        return r;
    if (int r = Order(ma.specularpower, mb.specularpower))
        return r;
    return CompareVertexBuffers(a->vertexbuffer, b->vertexbuffer);
}

bool CompareNearFirst(const NQPrimPair& x, const NQPrimPair& y)
{
    if (int r = CompareRenderState(x.first, y.first))
        return r < 0;
    // Ties in render state go nearest first.
    return y.second->m_cameradistance > x.second->m_cameradistance;
}

bool CompareFarFirst(const NQPrimPair& x, const NQPrimPair& y)
{
    if (int r = CompareRenderState(x.first, y.first))
        return r < 0;
    // Ties in render state go farthest first.
    return y.second->m_cameradistance < x.second->m_cameradistance;
}

// Shadow casters all draw with one material, so only their geometry orders
// them.
bool CompareCasters(const NQPrimPair& x, const NQPrimPair& y)
{
    bool xDraws = x.first && x.first->primitive, yDraws = y.first && y.first->primitive;
    if (xDraws != yDraws)
        return !xDraws;
    if (xDraws)
        if (int r = CompareSameMaterial(x.first, y.first))
            return r < 0;
    return x.second->m_cameradistance < y.second->m_cameradistance;
}

void RenderPrimitive(NQMaterial* material, int instanceLimit, const NQOPrimitive* binding, NQMeshObject* object,
                     bool instancing, NQGL* gl, NQInstanceBatch* batch)
{
    // Nothing is drawn without an object, a material or a primitive.
    if (!object || !material || !binding || !binding->primitive)
        return;
    NQInstanceBatch* b = instancing ? ResolveBatch(gl, batch) : nullptr;
    unsigned n = PrepareBatch(gl, b, instanceLimit, binding->primitive);
    // Programs receive the instance index first; material flags and textures are bound only for
    // the first instance of a batch.
    ApplyPrograms(gl, material, n);
    if (n == 0) {
        gl->SetMaterialFlags(material->flags);
        gl->SetMaterial(material->LoadTextures());
    }
    DrawOrAppend(gl, b, instanceLimit, binding->primitive, binding->BufferSource());
}

void RenderPrimitiveFX(const NQOPrimitive* binding, NQMeshObject* object, bool instancing, NQGL* gl,
                       NQInstanceBatch* batch)
{
    if (!binding || !binding->primitive)
        return;
    int mode = gl->GetState(NQGL_STATE_RENDER_MODE);
    NQInstanceBatch* b = instancing ? ResolveBatch(gl, batch) : nullptr;
    // Without an FX material the limit is 1, so no instancing happens on the plain path.
    int limit = binding->fxmaterial ? GetFrameHooks()->FXPassCount(binding->fxmaterial, mode) : 1;
    // Preparing before the mode switch means a pending batch of another primitive is flushed even
    // in edge mode.
    unsigned n = PrepareBatch(gl, b, limit, binding->primitive);
    if (mode == NQGL_RENDER_EDGES)
        DrawEdgesOf(binding, object, gl);
    else if (!binding->fxmaterial)
        DrawPlain(binding, object, n, gl);
    else
        DrawWithFX(binding, object, b, n, mode, gl);
}

template <class Container>
void render_prim_container(const Container& pairs, NQMaterial* material, NQGL* gl,
                           bool (*filter)(typename Container::const_iterator&, void*), void* data)
{
    // Instancing only happens when the driver reports shaders.
    bool instancing = gl->GetState(NQGL_STATE_SHADERS) != 0;
    NQInstanceBatch batch;
    // Registers the local batch so ResolveBatch also finds it through the driver while this
    // container draws.
    gl->Control(NQGL_CONTROL_SET_POINTER, &batch);
    // Computed once, because an override material is the same for every pair.
    int limit = material ? InstanceLimit(material) : 1;
    int cameraRelation = CameraFogRelation();
    for (typename Container::const_iterator it = pairs.begin(); it != pairs.end(); ++it) {
        const NQOPrimitive* binding = it->first;
        NQMeshObject* object = it->second;
        const NQPrimitive* p = binding ? binding->primitive : nullptr;
        // Primitives with no vertices, or with an index list but no indices, are skipped before
        // the filter runs.
        if (!p || p->count <= 0 || (HasIndexList(p) && p->data.trianglearray.numindices <= 0))
            continue;
        // The filter sees the iterator itself; the shadow pass uses it for its box test.
        if (filter && !filter(it, data))
            continue;
        if (!object)
            NQAssertFail("nqobj!=NULL", kSourcePath, __LINE__);
        if (!PassesFogFilter(cameraRelation, object->m_fogrelation))
            continue;
        GVector position;
        Quaternion orientation = {0, 0, 0, 1};
        NQ3DObject::GetWorldTransform(object, &position, &orientation);
        gl->PushMatrix();
        gl->Translate(&position);
        gl->RotateQuaternion(&orientation);
        // The scale is applied only when the object has the scaled flag, after translation and
        // rotation.
        if (object->m_flags & NQ3D_SCALED)
            gl->Scale(&object->m_scale);
        // An override material, such as the shadow material, replaces every primitive's own
        // material and FX.
        if (material)
            RenderPrimitive(material, limit, binding, object, instancing, gl, &batch);
        else
            RenderPrimitiveFX(binding, object, instancing, gl, &batch);
        gl->PopMatrix();
    }
    // Draws what is still pending from the last primitive.
    FlushInstanceBatch(gl, &batch);
    // Unregistered before the local batch goes out of scope.
    gl->Control(NQGL_CONTROL_SET_POINTER, nullptr);
    ClearPrograms(gl);
}

// Explicit instantiations for the two pair containers that callers use.
template void render_prim_container<NQPrimList>(const NQPrimList&, NQMaterial*, NQGL*,
                                                bool (*)(NQPrimList::const_iterator&, void*), void*);
template void render_prim_container<NQPrimVector>(const NQPrimVector&, NQMaterial*, NQGL*,
                                                  bool (*)(NQPrimVector::const_iterator&, void*), void*);
