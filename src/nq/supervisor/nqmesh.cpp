// Meshes: bindings, driver buffers, drawing, release and material variants.
//
// Driver buffers built here (a binding whose vertex program has a driver
// program has them built by that program instead):
//   format 274, 32 bytes a vertex: position[3] normal[3] texcoord[2]
//   format 530, 40 bytes a vertex: position[3] normal[3] texcoord[2]
//                                  texcoord2[2] (kind word bit 13)
//   index buffer: the 16-bit indices, 2 bytes each (not for progressive meshes)
#include "nq/supervisor/nqmesh.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/meshmanager.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"
#include "nq/supervisor/supervisorhooks.h"

namespace {

NQSupervisorHooks* Hooks()
{
    return GetSupervisorHooks();
}

NQGL* CurrentRenderer()
{
    // Null when there is no current supervisor. Callers then skip their driver work.
    NQSupervisor* sv = CurrentSupervisor();
    return sv ? sv->m_renderer : nullptr;
}

// Kinds whose records carry texture coordinates and normals.
bool HasSurfaceArrays(const NQPrimitive* p)
{
    uint32_t kind = p->Kind();
    // Both arrays must be present as well as the kind being in range. A primitive lacking either
    // gets no vertex buffer built here.
    return kind >= NQPRIM_STRIP4 && kind <= NQPRIM_INDEXED_STRIP && p->data.strip.texcoord && p->data.strip.normal;
}

bool IsIndexed(const NQPrimitive* p)
{
    return p->Kind() == NQPRIM_TRIANGLES || p->Kind() == NQPRIM_INDEXED_STRIP;
}

void WriteVertices(const NQPrimitive* p, float* out, bool twoSets)
{
    const NQTriangleStrip& s = p->data.strip;
    // Each vertex is interleaved as 8 floats (32 bytes), or 10 floats (40 bytes) with the second
    // set. The second set follows the first count pairs in the same array: with count 100, vertex
    // 5's second pair starts at texcoord[210].
    for (int i = 0; i < p->count; ++i) {
        memcpy(out, s.vertex + 3 * i, 3 * sizeof(float));
        memcpy(out + 3, s.normal + 3 * i, 3 * sizeof(float));
        memcpy(out + 6, s.texcoord + 2 * i, 2 * sizeof(float));
        out += 8;
        if (twoSets) {
            memcpy(out, s.texcoord + 2 * (size_t(p->count) + i), 2 * sizeof(float));
            out += 2;
        }
    }
}

// The binding's own records: the source's primitives stay with the source.
void FreeBindingData(NQOPrimitive* binding, NQSupervisor* sv)
{
    // Order: the arrays are freed, then the driver buffers are deleted, then the material
    // reference is given back, then the record itself is freed. Without a supervisor the buffers
    // and the material are not released through it.
    NQPrimitive* p = binding->primitive;
    if (!p)
        return;
    NQPrimitive::FreeData(p);
    if (sv && sv->m_renderer) {
        sv->m_renderer->DeleteVertexBuffer(binding->vertexbuffer);
        sv->m_renderer->DeleteIndexBuffer(binding->indexbuffer);
    }
    if (p->material && sv)
        sv->ReleaseMaterial(p->material);
    p->material = nullptr;
    NQFree(p);
}

void FreeNode(NQMeshNode* node)
{
    NQFree(node->name);
    NQFree(node->property);
    NQFree(node);
}

} // namespace

NQMesh::NQMesh()
    : m_source(nullptr), m_refcount(1), m_radius(0), m_radiussquared(0), m_progressive(0)
{
}

NQMesh::~NQMesh()
{
    // Uses whatever supervisor is current when the mesh dies. A base (no m_source) frees its
    // bindings' records, arrays, buffers and materials. A variant frees only its record copies.
    NQSupervisor* sv = CurrentSupervisor();
    for (std::vector<NQOPrimitive*>* list : {&m_opaque, &m_second}) {
        for (NQOPrimitive* binding : *list) {
            if (!m_source) {
                FreeBindingData(binding, sv);
            } else if (binding->primitive) {
                // A variant's primitive is its own copy sharing the source's
                // arrays; the reference AddPrimitive took on its effects
                // material's engine material is given back.
                NQMaterial* m = binding->primitive->material;
                if (binding->fxmaterial && sv && m && m->name)
                    sv->ReleaseMaterial(m);
                NQFree(binding->primitive);
            }
            delete binding;
        }
        list->clear();
    }
    // Variants copy m_hierarchy's node pointers, so only the base frees the nodes.
    if (!m_source)
        for (NQMeshNode* node : m_hierarchy)
            FreeNode(node);
    m_hierarchy.clear();
}

void ReleaseMesh(NQMesh* mesh)
{
    // Post-decrement: a count of 1 becomes 0 and the mesh is deleted; a count of 2 becomes 1 and
    // it is kept. A null mesh is ignored.
    if (mesh && mesh->m_refcount-- <= 1)
        delete mesh;
}

NQMesh* NQMesh::Instance()
{
    ++m_refcount;
    return this;
}

NQOPrimitive* NQMesh::AddPrimitive(NQPrimitive* prim, NQGLVB* vb, NQGLIB* ib, const NQOPrimitive* shared,
                                   FXMaterial* fx)
{
    // The fx engine material replaces prim's material before the list is chosen, so the effect's
    // material decides between the opaque and second lists. The added reference is the one the
    // destructor gives back.
    if (fx) {
        prim->material = Hooks()->FXEngineMaterial(fx);
        if (NQSupervisor* sv = CurrentSupervisor())
            sv->AddMaterialRef(prim->material);
    }
    auto* binding = new NQOPrimitive{prim, vb, ib, shared, fx};
    // A primitive with no material goes to the opaque list.
    bool blended = prim->material && (prim->material->flags & NQMAT_BLENDED);
    (blended ? m_second : m_opaque).push_back(binding);
    return binding;
}

void NQMesh::Draw(NQGL* gl, int second)
{
    const std::vector<NQOPrimitive*>& list = second ? m_second : m_opaque;
    if (list.empty())
        return;
    // Bindings are drawn with no object. Afterwards all three program slots are cleared, so later
    // drawing does not inherit the last binding's programs. An empty list returns before that
    // reset.
    for (const NQOPrimitive* binding : list)
        Hooks()->RenderPrimitiveFX(binding, nullptr, false, gl, nullptr);
    gl->SetFragmentProgram(nullptr);
    gl->SetVertexProgram(nullptr);
    gl->SetProgram(nullptr);
}

void NQMesh::CreateBuffers()
{
    // Variants build nothing and keep whatever buffers they were given.
    if (m_source)
        return;
    NQGL* gl = CurrentRenderer();
    for (std::vector<NQOPrimitive*>* list : {&m_second, &m_opaque})
        for (NQOPrimitive* binding : *list)
            CreateBindingBuffers(gl, binding);
}

void NQMesh::CreateBindingBuffers(NQGL* gl, NQOPrimitive* binding)
{
    // Both pointers are cleared first, so a binding whose buffers cannot be built ends up with
    // none. Old buffers are not deleted here.
    binding->vertexbuffer = nullptr;
    binding->indexbuffer = nullptr;
    NQPrimitive* p = binding->primitive;
    if (!p)
        return;
    NQMaterial* m = p->material;
    // When the material's vertex program prepares the binding itself, that path is final. A
    // progressive mesh then drops the index buffer that path made.
    if (m && m->vertexprogram && Hooks()->PrepareEffectPrimitive(CurrentSupervisor(), m->vertexprogram, binding)) {
        if (binding->indexbuffer && m_progressive && gl) {
            gl->DeleteIndexBuffer(binding->indexbuffer);
            binding->indexbuffer = nullptr;
        }
        return;
    }
    bool twoSets = (p->kind & NQPRIM_TWO_TEXCOORD_SETS) != 0;
    int stride = twoSets ? 40 : 32;
    // Caps count so count * stride fits an int: with stride 40 the limit is INT_MAX / 40 =
    // 53687091 vertices.
    if (!gl || !HasSurfaceArrays(p) || p->count <= 0 || p->count > INT_MAX / stride)
        return;
    NQGLVB* vb = gl->CreateVertexBuffer(p->count, stride, twoSets ? 530 : 274, 0);
    binding->vertexbuffer = vb;
    if (!vb)
        return;
    // A vertex buffer that cannot be filled stays as it is; the index
    // buffer is still made for it.
    void* data = nullptr;
    if (vb->BeginUpdate(0, p->count * stride, &data, 0) && data) {
        WriteVertices(p, static_cast<float*>(data), twoSets);
        vb->EndUpdate();
    }

    const NQTriangleArray& t = p->data.trianglearray;
    // Only non-progressive indexed primitives get an index buffer, 2 bytes per index, with
    // numindices * 2 kept within an int.
    if (m_progressive || !IsIndexed(p) || !t.index || t.numindices <= 0 || t.numindices > INT_MAX / 2)
        return;
    NQGLIB* ib = gl->CreateIndexBuffer(t.numindices * 2, 2, 0);
    binding->indexbuffer = ib;
    if (ib && ib->BeginUpdate(0, t.numindices * 2, &data, 0) && data) {
        memcpy(data, t.index, size_t(t.numindices) * 2);
        ib->EndUpdate();
    }
}

void NQMesh::ReleaseBuffers()
{
    NQGL* gl = CurrentRenderer();
    // The pointers are cleared even with no renderer, so the bindings never keep stale buffers.
    for (std::vector<NQOPrimitive*>* list : {&m_second, &m_opaque}) {
        for (NQOPrimitive* binding : *list) {
            if (gl) {
                gl->DeleteVertexBuffer(binding->vertexbuffer);
                gl->DeleteIndexBuffer(binding->indexbuffer);
            }
            binding->vertexbuffer = nullptr;
            binding->indexbuffer = nullptr;
        }
    }
}

// ---------------------------------------------------------------------------
// Material variants

NQMaterialSpec ParseMaterialSpec(const char* spec)
{
    // Example: gold;Colour="1 0 0";Techniques="x" gives the suffix gold and the pairs (Colour, 1 0
    // 0) and (Techniques, x). Without a semicolon the whole text is the suffix and there are no
    // pairs. A null spec gives an empty suffix.
    NQMaterialSpec parsed;
    std::string text = spec ? spec : "";
    size_t semicolon = text.find(';');
    parsed.suffix = text.substr(0, semicolon);
    if (semicolon == std::string::npos)
        return parsed;
    size_t at = semicolon + 1;
    while (at < text.size()) {
        size_t equals = text.find('=', at);
        size_t quote = text.find('"', at);
        // A quote before the next '=' means the piece has no key: parsing resumes just past that
        // quote.
        if (equals == std::string::npos || (quote != std::string::npos && quote < equals)) {
            // A piece without "=": skipped up to its quote.
            if (quote == std::string::npos)
                break;
            at = quote + 1;
            continue;
        }
        // Assumes a quote directly after '='. The key is taken literally from at to '=' with no
        // trimming.
        size_t valueStart = equals + 2;  // past the opening quote
        if (valueStart > text.size())
            break;
        size_t close = text.find('"', valueStart);
        if (close == std::string::npos)
            break;
        parsed.pairs.emplace_back(text.substr(at, equals - at), text.substr(valueStart, close - valueStart));
        // Skips the closing quote and one separator character. When that runs past the end, the
        // loop stops.
        at = close + 2;  // past the quote and the separator
    }
    return parsed;
}

namespace {

// The effects material of a variant binding, or null to keep the binding's
// own. Opaque bindings whose material is unlit-free and programmable get the
// variant defined first when the override has pairs.
FXMaterial* VariantMaterial(const NQOPrimitive* binding, const NQOPrimitive* root, const NQMaterialSpec& spec,
                            bool defineVariant)
{
    // No root effects material, or no name for it, keeps the binding's own. Otherwise the variant
    // name joins the two, so root stone with suffix wet gives stone_wet.
    const char* rootName = root->fxmaterial ? Hooks()->FXMaterialName(root->fxmaterial) : nullptr;
    if (!rootName)
        return nullptr;
    std::string name = std::string(rootName) + "_" + spec.suffix;
    if (defineVariant) {
        NQMaterial* m = binding->fxmaterial ? Hooks()->FXEngineMaterial(binding->fxmaterial) : nullptr;
        // When defining, the binding's own material must have illumination 0 and a fragment
        // program, or the binding keeps its own material.
        if (!m || m->illumination != 0 || !m->fragmentprogram)
            return nullptr;
        DefineMaterialVariant(rootName, name, spec);
    }
    return Hooks()->FXGetMaterial(name.c_str());
}

} // namespace

void DefineMaterialVariant(const char* baseName, const std::string& name, const NQMaterialSpec& spec)
{
    if (spec.pairs.empty() || Hooks()->FXObjectExists(name.c_str()))
        return;
    Hooks()->FXDefine("FXMat", name.c_str(), baseName, nullptr);
    for (const auto& pair : spec.pairs) {
        std::string value = pair.second;
        // The base object's Techniques text is prepended with no separator: base T1 and value T2
        // give T1T2.
        if (pair.first == "Techniques") {
            const char* base = Hooks()->FXGetParam(baseName, "Techniques");
            value = std::string(base ? base : "") + value;
        }
        Hooks()->FXDefine("FXMat", name.c_str(), pair.first.c_str(), value.c_str());
    }
}

NQMesh* NQMesh::Derive(const char* spec)
{
    NQMaterialSpec parsed = ParseMaterialSpec(spec);
    NQMesh* base = m_source ? m_source : this;
    char name[512];
    // The name comes from the base pointer, not this, so one base and one suffix share one manager
    // entry. An existing entry is returned without building a new one.
    snprintf(name, sizeof name, "%p_%s", static_cast<void*>(base), parsed.suffix.c_str());
    if (NQMesh* found = GetMesh(nullptr, name, nullptr))
        return found;

    auto* variant = new NQMesh;
    variant->m_source = this;
    variant->m_radius = m_radius;
    variant->m_radiussquared = m_radiussquared;
    variant->m_hierarchy = m_hierarchy;
    // Only opaque bindings (second == 0) may define a variant. A second-list binding only looks up
    // one that already exists.
    for (int second = 0; second < 2; ++second) {
        for (const NQOPrimitive* binding : second ? m_second : m_opaque) {
            const NQOPrimitive* root = binding->shared ? binding->shared : binding;
            FXMaterial* u = VariantMaterial(binding, root, parsed, second == 0);
            // A shallow copy, so the copy shares the source's arrays; the destructor frees only
            // this copy.
            auto* copy = static_cast<NQPrimitive*>(NQMalloc(sizeof(NQPrimitive)));
            *copy = *binding->primitive;
            if (u)
                copy->material = Hooks()->FXEngineMaterial(u);
            else
                u = binding->fxmaterial;
            // With u set, AddPrimitive assigns u's engine material and takes a reference; without
            // it, the binding's own effects material is used.
            variant->AddPrimitive(copy, nullptr, nullptr, root, u);
        }
    }
    // Two references: the one the mesh manager keeps and the one returned to the caller.
    variant->m_refcount = 2;
    AddNamedMesh(variant, name);
    return variant;
}
