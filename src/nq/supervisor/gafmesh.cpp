// GAF mesh files: a chunked binary format of materials and named objects.
//
//   file        "FORM" u32 formsize "GAF1" chunk...   (formsize counts from "GAF1")
//   chunk       tag[4] u32 size data[size]            (no padding; unknown tags skipped)
//   MAT1/MAT2   name (fixed/padded) material-sub...   COLR AMBI SPEC DIFF BUMP REFL ILUM SHAD FLAG
//   GOBJ/GOB2   name (fixed/padded) object-sub...     INFO HIER HIE2 PRIM PRI2 PRI3 PMSH PMH2
//   fixed name  32 bytes, NUL-terminated, at most 31 characters
//   padded name characters, NUL, one pad byte when the length is even
//   primitive   u32 has-material, u32 kind word, i32 N, kind fields, [arrays], [material name],
//               PRIM only: N x 4 bytes that are dropped
//   kind 6, 7   i32 M, u32 has-positions, has-normals, texture mode, has-indices;
//               positions N x 3f, normals N x 3f, texcoords (mode 0 none, 2: N x 4f, else N x 2f),
//               indices M x i32 kept as their low 16 bits
//   PMSH/PMH2   i32 K, K material names, sub-chunks: ECOL = i32 C, f32 threshold, C sub-chunks,
//               TRIC = u32 triangle array, i32 split vertex, i32 T, T x 4 i32, i32 F, F x 2 i32
//
// The whole file is viewed through the archive layer first (its bytes lent
// or mapped where that copies nothing) and parsed from memory. Every chunk
// is parsed inside the bytes it declares; a field that runs past them, a
// count the bytes cannot hold or an index past the vertices refuses the
// object (logged), and reading goes on with the next chunk. A material or
// object that runs past the end of the file is read up to the end: an
// object whose bytes end on a sub-chunk boundary keeps its complete
// sub-chunks (logged), one that ends inside a sub-chunk is refused; a
// material keeps the sub-chunks before the cut. Any other chunk that runs
// past the end ends the file.
#include "nq/supervisor/gafmesh.h"
#include "nq/supervisor/gafcursor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "nq/display/gimage.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"
#include "nq/supervisor/nqmesh.h"
#include "nq/supervisor/nqpmesh.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"
#include "nq/supervisor/supervisorhooks.h"

namespace {

constexpr size_t kObjectNameLimit = 127;
constexpr size_t kMaterialNameLimit = 254;
constexpr size_t kTextLimit = 255;  // texture and shader names
// A vertex count that no array in the file backs is held to what 16-bit
// indices can reach.
constexpr int kUnbackedVertexLimit = 65536;

bool Is(const char* tag, const char* want)
{
    return memcmp(tag, want, 4) == 0;
}

// A fixed name: 32 bytes, at most 31 characters kept.
bool ReadFixedName(GAFCursor& c, char* out, size_t capacity)
{
    if (!c.Fits(32))
        return false;
    size_t n = 0;
    while (n < 31 && n + 1 < capacity && c.data[c.pos + n])
        ++n;
    memcpy(out, c.data + c.pos, n);
    out[n] = 0;
    c.pos += 32;
    return true;
}

} // namespace

size_t ReadPaddedName(char* buffer, size_t capacity, GAFCursor& c)
{
    const uint8_t* start = c.data + c.pos;
    const void* nul = memchr(start, 0, c.Left());
    if (!nul)
        return 0;
    size_t length = size_t(static_cast<const uint8_t*>(nul) - start);
    size_t consumed = length + 1 + (length % 2 == 0 ? 1 : 0);
    if (!c.Fits(consumed))
        return 0;
    size_t kept = std::min(length, capacity - 1);
    memcpy(buffer, start, kept);
    buffer[kept] = 0;
    c.pos += consumed;
    return consumed;
}

namespace {

bool ReadName(GAFCursor& c, bool padded, char* out, size_t limit)
{
    return padded ? ReadPaddedName(out, limit + 1, c) != 0 : ReadFixedName(c, out, limit + 1);
}

// NUL-terminated text filling the rest of the cursor; false when it is
// longer than the name buffers allow.
bool ReadText(GAFCursor& c, std::string* out)
{
    const uint8_t* start = c.data + c.pos;
    const void* nul = memchr(start, 0, c.Left());
    size_t length = nul ? size_t(static_cast<const uint8_t*>(nul) - start) : c.Left();
    c.pos = c.end;
    if (length > kTextLimit)
        return false;
    out->assign(reinterpret_cast<const char*>(start), length);
    return true;
}

// items x words 32-bit values in new memory, or null when the bytes are
// not there.
float* ReadGAFArray(GAFCursor& c, int items, int words)
{
    uint64_t bytes = uint64_t(items) * uint64_t(words) * 4;
    if (items < 0 || !c.Fits(bytes))
        return nullptr;
    auto* out = static_cast<float*>(NQMalloc(size_t(std::max<uint64_t>(bytes, 4))));
    memcpy(out, c.data + c.pos, size_t(bytes));
    c.pos += size_t(bytes);
    return out;
}

struct ReadState {
    const char* file;
    NQSupervisor* sv;
    // ReadGAFProgressiveMesh: progressive objects stay progressive, and the
    // meshes that are not returned are released.
    bool keepProgressive = false;
};

NQSupervisorHooks* Hooks()
{
    return GetSupervisorHooks();
}

void Refuse(const ReadState& r, const char* object, const std::string& why)
{
    LogPrintf(GetGameLog(), "Error: object '%s' in mesh file %s refused: %s.\n", object, r.file, why.c_str());
}

// ---------------------------------------------------------------------------
// Materials

void ConvertColour(const float in[4], float out[4])
{
    SRGBToLinearColor(in, out);
}

bool ReadFloats(GAFCursor& c, float* out, int n)
{
    if (!c.Fits(uint64_t(n) * 4))
        return false;
    for (int i = 0; i < n; ++i)
        out[i] = c.F32();
    return true;
}

void ApplyTexture(NQMaterial* m, NQTexture* NQMaterial::*slot, GAFCursor& c, uint32_t flags, const ReadState& r)
{
    std::string name;
    if (!ReadText(c, &name)) {
        LogPrintf(GetGameLog(), "Error: a texture name in mesh file %s is too long.\n", r.file);
        return;
    }
    if (!(m->*slot))
        m->*slot = ResolveGAFTexture(name.c_str(), r.sv, flags);
}

// One material sub-chunk; false when it is malformed (then ignored).
bool ApplyMaterialChunk(NQMaterial* m, const char* tag, GAFCursor& c, const ReadState& r)
{
    float v[4];
    if (Is(tag, "COLR") || Is(tag, "AMBI")) {
        if (!ReadFloats(c, v, 4))
            return false;
        ConvertColour(v, Is(tag, "COLR") ? m->diffuse : m->ambient);
    } else if (Is(tag, "SPEC")) {
        if (!ReadFloats(c, v, 4))
            return false;
        float colour[4] = {v[0], v[1], v[2], 1.0f};
        ConvertColour(colour, m->specular);
        m->specularpower = std::min(v[3], 128.0f);
        if (v[0] == 0 && v[1] == 0 && v[2] == 0)
            m->specularpower = 0;
    } else if (Is(tag, "DIFF")) {
        ApplyTexture(m, &NQMaterial::texturemap, c, 0x101, r);
        m->diffuse[0] = m->diffuse[1] = m->diffuse[2] = 1.0f;
    } else if (Is(tag, "BUMP")) {
        ApplyTexture(m, &NQMaterial::bumpmap, c, 0x21, r);
    } else if (Is(tag, "REFL")) {
        ApplyTexture(m, &NQMaterial::envmap, c, 0x101, r);
    } else if (Is(tag, "ILUM")) {
        if (!ReadFloats(c, v, 1))
            return false;
        m->illumination = v[0];
        if (c.Left() >= 1)
            ApplyTexture(m, &NQMaterial::illummap, c, 0x101, r);
    } else if (Is(tag, "SHAD")) {
        std::string name;
        if (!ReadText(c, &name))
            return false;
        if (!m->fragmentprogram && r.sv)
            m->fragmentprogram = r.sv->FindEffect(("shaders/" + name).c_str(), 1);
    } else if (Is(tag, "FLAG")) {
        if (!c.Fits(4))
            return false;
        m->flags = uint32_t(c.I32()) & ~uint32_t(NQMAT_FILE_CLEARED);
    }
    return true;
}

NQMaterial* ReadGAFMaterial(GAFCursor c, const ReadState& r, bool padded)
{
    char name[kMaterialNameLimit + 1];
    if (!ReadName(c, padded, name, kMaterialNameLimit)) {
        LogPrintf(GetGameLog(), "Error: a material name in mesh file %s is cut short.\n", r.file);
        return nullptr;
    }
    if (Hooks()->FXObjectExists(name) || !r.sv)
        return nullptr;
    NQMaterial* m = r.sv->GetMaterial(name);
    while (!c.AtEnd()) {
        char tag[5];
        c.Tag(tag);
        uint32_t size = c.U32();
        GAFCursor sub;
        if (c.isShort || !c.Take(size, &sub)) {
            LogPrintf(GetGameLog(), "Error: material '%s' in mesh file %s is cut short.\n", name, r.file);
            break;
        }
        if (!ApplyMaterialChunk(m, tag, sub, r))
            LogPrintf(GetGameLog(), "Error: a %s of material '%s' in mesh file %s is cut short.\n", tag, name,
                      r.file);
    }
    if (m->diffuse[3] < 1.0f && !(m->flags & NQMAT_BLENDED))
        m->flags = NQMAT_BLENDED | NQMAT_NO_ZWRITE | NQMAT_BLEND_SRCALPHA;
    return m;
}

// ---------------------------------------------------------------------------
// Objects

void FreeRecord(NQPrimitive* p)
{
    if (p->Kind() == NQPRIM_TRIANGLES || p->Kind() == NQPRIM_INDEXED_STRIP) {
        NQTriangleArray& t = p->data.trianglearray;
        NQFree(t.vertex);
        NQFree(t.normal);
        NQFree(t.texcoord);
        NQFree(t.index);
    }
    NQFree(p);
}

// The arrays of kinds 6 and 7; a reason on failure.
const char* ReadTriangleArrays(NQPrimitive* p, GAFCursor& c)
{
    NQTriangleArray& t = p->data.trianglearray;
    const int n = p->count;
    int32_t m = c.I32();
    uint32_t hasPositions = c.U32(), hasNormals = c.U32(), mode = c.U32(), hasIndices = c.U32();
    if (c.isShort)
        return "its header is cut short";
    if (m < 0)
        return "its index count is negative";
    if (!hasPositions && !hasNormals && n > kUnbackedVertexLimit)
        return "its vertex count is not backed by its arrays";
    if (hasPositions && !(t.vertex = ReadGAFArray(c, n, 3)))
        return "its positions are cut short";
    if (hasNormals && !(t.normal = ReadGAFArray(c, n, 3)))
        return "its normals are cut short";
    if (mode == 0) {
        t.texcoord = static_cast<float*>(NQMalloc(std::max<size_t>(size_t(n) * 8, 4)));
        memset(t.texcoord, 0, size_t(n) * 8);
    } else {
        if (mode == 2)
            p->kind |= NQPRIM_TWO_TEXCOORD_SETS;
        if (!(t.texcoord = ReadGAFArray(c, n, mode == 2 ? 4 : 2)))
            return "its texture coordinates are cut short";
    }
    t.numindices = m;
    if (!hasIndices)
        return nullptr;
    if (!c.Fits(uint64_t(m) * 4))
        return "its indices are cut short";
    t.index = static_cast<uint16_t*>(NQMalloc(std::max<size_t>(size_t(m) * 2, 2)));
    // The low 16 bits of each index, in one pass the compiler can widen;
    // the largest is checked against the vertices once.
    const uint8_t* in = c.data + c.pos;
    uint16_t largest = 0;
    for (int i = 0; i < m; ++i) {
        uint32_t v;
        memcpy(&v, in + 4 * size_t(i), 4);
        t.index[i] = uint16_t(v);
        largest = std::max(largest, uint16_t(v));
    }
    c.pos += size_t(m) * 4;
    if (m > 0 && largest >= n)
        return "an index lies past its vertices";
    return nullptr;
}

// One PRIM, PRI2 or PRI3; false with the reason when it is malformed.
bool ReadGAFPrimitive(NQMesh* mesh, GAFCursor& c, const ReadState& r, bool trailing, bool padded, std::string* why)
{
    uint32_t hasMaterial = c.U32();
    uint32_t kind = c.U32();
    int32_t n = c.I32();
    if (c.isShort || n < 0) {
        *why = c.isShort ? "a primitive is cut short" : "a primitive has a negative vertex count";
        return false;
    }
    auto* p = static_cast<NQPrimitive*>(NQMalloc(sizeof(NQPrimitive)));
    memset(p, 0, sizeof *p);
    p->kind = kind;
    p->count = n;
    const char* problem = nullptr;
    switch (kind & NQPRIM_KIND_MASK) {
    case 0: case 2: case 3: c.Skip(8); break;
    case 1:
        p->data.texturedpoint.defaultsize = c.F32();
        c.Skip(16);
        break;
    case 4: case 5: c.Skip(12); break;
    case 6: case 7: problem = ReadTriangleArrays(p, c); break;
    default: break;
    }
    char name[kMaterialNameLimit + 1] = "";
    if (!problem && hasMaterial && !ReadName(c, padded, name, kMaterialNameLimit))
        problem = "its material name is cut short";
    if (!problem && trailing && !c.Skip(uint64_t(n) * 4))
        problem = "its per-vertex words are cut short";
    if (!problem && c.isShort)
        problem = "it is cut short";
    if (problem) {
        FreeRecord(p);
        *why = std::string("a primitive is malformed: ") + problem;
        return false;
    }
    FXMaterial* fx = hasMaterial ? Hooks()->FXGetMaterial(name) : nullptr;
    if (!fx && r.sv)
        p->material = r.sv->GetMaterial(hasMaterial ? name : nullptr);
    mesh->AddPrimitive(p, nullptr, nullptr, nullptr, fx);
    return true;
}

bool ReadGAFHierarchy(NQMesh* mesh, GAFCursor& c, bool padded)
{
    char name[kObjectNameLimit + 1];
    if (!ReadName(c, padded, name, kObjectNameLimit))
        return false;
    float v[8];
    if (!ReadFloats(c, v, 7) || !c.Fits(4))
        return false;
    auto* node = static_cast<NQMeshNode*>(NQMalloc(sizeof(NQMeshNode)));
    node->name = NQStrDup(name);
    node->position = GVector{v[0], v[1], v[2]};
    float length = std::sqrt(v[3] * v[3] + v[4] * v[4] + v[5] * v[5] + v[6] * v[6]);
    if (length > 0)
        for (int i = 3; i < 7; ++i)
            v[i] /= length;
    node->orientation = Quaternion{v[3], v[4], v[5], v[6]};
    node->integer = c.I32();
    node->property = nullptr;
    if (size_t rest = c.Left()) {
        node->property = static_cast<char*>(NQMalloc(rest + 1));
        memcpy(node->property, c.data + c.pos, rest);
        node->property[rest] = 0;
        c.pos = c.end;
    }
    mesh->m_hierarchy.push_back(node);
    return true;
}

// One TRIC; a reason when it is malformed.
const char* ReadTriangleChange(GAFCursor& c, PMeshChange* change)
{
    const uint32_t array = c.U32();
    change->splitVertex = c.I32();
    int32_t t = c.I32();
    if (c.isShort)
        return "a TRIC is cut short";
    // The high bit would name another triangle array once the index is
    // taken as an int.
    if (array > 0x7fffffffu)
        return "a TRIC names a triangle array past 2^31";
    change->triangleArray = int(array);
    if (t < 0 || !c.Fits(uint64_t(t) * 16))
        return "a TRIC's triangles are cut short";
    change->triangles.resize(size_t(t));
    for (PMeshTriangle& tri : change->triangles)
        tri = {c.I32(), c.I32(), c.I32(), c.I32()};
    int32_t f = c.I32();
    if (c.isShort || f < 0 || !c.Fits(uint64_t(f) * 8))
        return "a TRIC's index fixes are cut short";
    change->fixes.resize(size_t(f));
    for (PMeshFix& fix : change->fixes)
        fix = {c.I32(), c.I32()};
    return nullptr;
}

// One ECOL: a level appended to the mesh's list; a reason when it is
// malformed.
const char* ReadGAFCollapses(NQPMesh* pm, GAFCursor& c)
{
    int32_t count = c.I32();
    float threshold = c.F32();
    if (c.isShort || count < 0 || !c.Fits(uint64_t(count) * 8))
        return "an ECOL's change count is not backed by its bytes";
    if (threshold < 0 || std::isnan(threshold))
        threshold = 0;
    if (pm->m_levels->num > 0)
        threshold = std::max(threshold, (*pm->m_levels)[pm->m_levels->num - 1]->threshold);
    auto* level = new PMeshLevel{threshold, {}};
    pm->m_levels->Append(level);
    level->changes.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        char tag[5];
        c.Tag(tag);
        uint32_t size = c.U32();
        GAFCursor sub;
        if (c.isShort || !c.Take(size, &sub))
            return "an ECOL's sub-chunk runs past it";
        if (!Is(tag, "TRIC"))
            continue;
        level->changes.emplace_back();
        if (const char* problem = ReadTriangleChange(sub, &level->changes.back()))
            return problem;
    }
    return nullptr;
}

// The body of a PMSH or PMH2; a reason when it is malformed.
const char* ReadGAFPMesh(NQPMesh* pm, GAFCursor& c, bool padded, const ReadState& r)
{
    int32_t k = c.I32();
    if (c.isShort || k < 0 || !c.Fits(uint64_t(k) * 2))
        return "its material count is not backed by its bytes";
    for (int32_t i = 0; i < k; ++i) {
        char name[kMaterialNameLimit + 1];
        if (!ReadName(c, padded, name, kMaterialNameLimit))
            return "a material name is cut short";
        if (r.sv)
            pm->m_materials.Append(r.sv->GetMaterial(name));
    }
    while (!c.AtEnd()) {
        char tag[5];
        c.Tag(tag);
        uint32_t size = c.U32();
        GAFCursor sub;
        if (c.isShort || !c.Take(size, &sub))
            return "a sub-chunk runs past it";
        if (Is(tag, "ECOL"))
            if (const char* problem = ReadGAFCollapses(pm, sub))
                return problem;
    }
    if (pm->m_levels->num > 0)
        pm->m_levels->Resize(pm->m_levels->num);
    return nullptr;
}

// The progressive mesh becomes a plain one at the detail of 1000.
NQMesh* FinishProgressive(NQPMesh* pm, std::string* why)
{
    pm->BindPrimitives();
    if (!pm->CheckLevels(why)) {
        *why = "its detail levels do not fit its primitives: " + *why;
        return nullptr;
    }
    NQMesh* plain = pm->MakeStaticMesh(1000.0f);
    return plain;
}

// One object body. `cutByFileEnd`: the body is what the file holds of an
// object declared longer; it is read when the file ends on a sub-chunk
// boundary and refused when the end cuts a sub-chunk short.
NQMesh* ReadGAFObject(GAFCursor body, const ReadState& r, const char* objectName, bool cutByFileEnd)
{
    NQMesh* mesh = nullptr;
    NQPMesh* pm = nullptr;
    std::string why;
    auto ensure = [&mesh]() {
        if (!mesh)
            mesh = new NQMesh;
    };
    while (!body.AtEnd() && why.empty()) {
        char tag[5];
        body.Tag(tag);
        uint32_t size = body.U32();
        GAFCursor sub;
        if (body.isShort || !body.Take(size, &sub)) {
            why = cutByFileEnd ? "the file ends inside a sub-chunk" : "a sub-chunk runs past the object";
            break;
        }
        bool ok = true;
        if (Is(tag, "INFO")) {
            ensure();
            float v[2] = {0, 0};
            if ((ok = ReadFloats(sub, v, 2))) {
                mesh->m_radius = v[0];
                mesh->m_radiussquared = v[1];
            }
        } else if (Is(tag, "HIER") || Is(tag, "HIE2")) {
            ensure();
            ok = ReadGAFHierarchy(mesh, sub, Is(tag, "HIE2"));
        } else if (Is(tag, "PRIM") || Is(tag, "PRI2") || Is(tag, "PRI3")) {
            ensure();
            if (!ReadGAFPrimitive(mesh, sub, r, Is(tag, "PRIM"), Is(tag, "PRI3"), &why))
                break;
        } else if (Is(tag, "PMSH") || Is(tag, "PMH2")) {
            if (pm) {
                LogPrintf(GetGameLog(), "Notice: object '%s' in mesh file %s has a second %s; it is skipped.\n",
                          objectName, r.file, tag);
                continue;
            }
            pm = new NQPMesh;
            if (mesh) {
                pm->m_radius = mesh->m_radius;
                pm->m_radiussquared = mesh->m_radiussquared;
                ReleaseMesh(mesh);
            }
            mesh = pm;
            if (const char* problem = ReadGAFPMesh(pm, sub, Is(tag, "PMH2"), r)) {
                why = std::string("its ") + tag + " is malformed: " + problem;
                break;
            }
        }
        if (!ok)
            why = std::string("its ") + tag + " is malformed";
    }
    if (why.empty() && pm && r.keepProgressive) {
        pm->BindPrimitives();
        if (pm->CheckLevels(&why))
            return pm;
        why = "its detail levels do not fit its primitives: " + why;
    } else if (why.empty() && pm) {
        NQMesh* plain = FinishProgressive(pm, &why);
        if (plain) {
            ReleaseMesh(pm);
            mesh = plain;
        }
    }
    if (!why.empty()) {
        Refuse(r, objectName, why);
        ReleaseMesh(mesh);
        return nullptr;
    }
    if (cutByFileEnd)
        LogPrintf(GetGameLog(),
                  "Warning: object '%s' in mesh file %s runs past the end of the file; the sub-chunks before the "
                  "end are kept.\n",
                  objectName, r.file);
    if (mesh)
        mesh->CreateBuffers();
    return mesh;
}

// The top-level loop; the requested mesh or null.
NQMesh* ReadGAFChunks(const char* name, uint32_t formSize, GAFCursor& c, const ReadState& r,
                      NQMeshLoadCallback callback)
{
    char type[5];
    c.Tag(type);
    if (!Is(type, "GAF1"))
        return nullptr;
    uint64_t remaining = formSize >= 4 ? formSize - 4 : 0;
    NQMesh* result = nullptr;
    std::vector<NQMaterial*> materials;
    while (remaining != 0 && !c.AtEnd()) {
        char tag[5];
        c.Tag(tag);
        uint32_t size = c.U32();
        const bool material = Is(tag, "MAT1") || Is(tag, "MAT2");
        const bool object = Is(tag, "GOBJ") || Is(tag, "GOB2");
        // A material or object declared past the end of the file is read up
        // to the end: what its complete sub-chunks hold is kept.
        const bool cut = !c.isShort && !c.Fits(size) && (material || object);
        GAFCursor chunk;
        if (c.isShort || !c.Take(cut ? c.Left() : size, &chunk)) {
            LogPrintf(GetGameLog(), "Error: mesh file %s ends inside a %s chunk.\n", r.file, tag);
            break;
        }
        remaining -= std::min<uint64_t>(remaining, uint64_t(size) + 8);
        if (material) {
            if (NQMaterial* m = ReadGAFMaterial(chunk, r, Is(tag, "MAT2")))
                materials.push_back(m);
        } else if (object) {
            char objectName[kObjectNameLimit + 1];
            if (!ReadName(chunk, Is(tag, "GOB2"), objectName, kObjectNameLimit)) {
                LogPrintf(GetGameLog(), "Error: an object name in mesh file %s is cut short.\n", r.file);
                continue;
            }
            NQMesh* mesh = ReadGAFObject(chunk, r, objectName, cut);
            if (!mesh)
                continue;
            if (callback)
                callback(mesh, objectName);
            const bool wanted = name && strncmp(name, objectName, 128) == 0;
            if (r.keepProgressive && (wanted ? result : mesh))
                ReleaseMesh(wanted ? result : mesh);
            if (wanted)
                result = mesh;
        }
    }
    if (r.sv)
        for (NQMaterial* m : materials)
            r.sv->ReleaseMaterial(m);
    return result;
}

NQMesh* ParseGAF(const char* name, const char* file, const uint8_t* data, size_t size, NQSupervisor* sv,
                 NQMeshLoadCallback callback, bool keepProgressive = false)
{
    GAFCursor c{data, 0, size, false};
    char form[5];
    c.Tag(form);
    if (!Is(form, "FORM"))
        return nullptr;
    uint32_t formSize = c.U32();
    ReadState r{file ? file : "", sv, keepProgressive};
    return ReadGAFChunks(name, formSize, c, r, callback);
}

void ReportMissing(const char* name, const char* file, bool opened)
{
    if (!name)
        return;
    if (opened)
        LogPrintf(GetGameLog(), "Error: Couldn't find %s in file %s.\n", name, file);
    printf("LoadNQMeshes: Can't load '%s' in '%s'\n", name, file);
    fflush(stdout);
}

} // namespace

NQMesh* LoadNQMeshesFromMemory(const char* name, const char* file, const uint8_t* data, size_t size,
                               NQSupervisor* sv, NQMeshLoadCallback callback)
{
    NQMesh* result = ParseGAF(name, file, data, size, sv, callback);
    if (!result)
        ReportMissing(name, file, true);
    return result;
}

NQMesh* LoadNQMeshes(const char* name, const char* file, NQSupervisor* sv, NQMeshLoadCallback callback)
{
    // Parsed from a view of the file (no copy of a memory entry or a mapped
    // file): every mesh copies what it keeps, so nothing points into the
    // view once the parse is done.
    RaylibView view;
    if (!rlViewFile(file, &view)) {
        ReportMissing(name, file, false);
        return nullptr;
    }
    return LoadNQMeshesFromMemory(name, file, view.data, view.size, sv, callback);
}

NQPMesh* ReadGAFProgressiveMesh(const char* name, const uint8_t* data, size_t size, NQSupervisor* sv)
{
    NQMesh* mesh = ParseGAF(name, "(memory)", data, size, sv, nullptr, true);
    if (mesh && !mesh->m_progressive) {
        ReleaseMesh(mesh);
        return nullptr;
    }
    return static_cast<NQPMesh*>(mesh);
}

NQTexture* ResolveGAFTexture(const char* name, NQSupervisor* sv, uint32_t flags)
{
    if (!sv || !name || !*name)
        return nullptr;
    std::string base = name;
    if (!rlIsSafeRelativeName(("textures/" + base).c_str())) {
        LogPrintf(GetGameLog(), "Error: texture name '%s' leaves the data directory.\n", name);
        return nullptr;
    }
    if (base.find("cubemap") != std::string::npos)
        flags |= 0x10;
    size_t dot = base.rfind('.');
    auto withExtension = [&](const char* extension) {
        return dot == std::string::npos ? base : base.substr(0, dot) + extension;
    };
    for (const char* folder : {"textures/", "temp/"}) {
        if (NQTexture* t = sv->GetTexture((folder + base).c_str(), flags))
            return t;
        for (const char* extension : {".dds", ".gtx", ".jpg", ".tga"})
            if (NQTexture* t = sv->GetTexture((folder + withExtension(extension)).c_str(), flags))
                return t;
    }
    return sv->GetTexture(("pvrtextures/" + withExtension(".pvr")).c_str(), flags);
}
