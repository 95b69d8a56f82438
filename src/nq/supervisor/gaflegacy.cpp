// Legacy GAF mesh files, the format before the chunked one.
//
//   header      32 bytes: "GAF Test2", "GAF Test3", "GAF Test4" or "GAF Test4b"
//   index       Test4, Test4b: i32 E, E x (32-byte name, i32 offset of the object's marker)
//   materials   u32 C, C records: 180 bytes (Test4b), 52 (Test4, Test3), 32 (Test2)
//   objects     i32 markers; 1 introduces an object, other values are skipped
//   Test4(b) object   name[32] name[32] 10 floats, key records, primitive records up to kind -1
//   primitive         material, kind, N, M, has-positions, -normals, -texcoords, -indices;
//                     kind 6 only: N x 3f, N x 3f, N x 2f, M x i32 (low 16 bits kept)
//   Test2/3 object    name[32], 72 bytes, key records, u32 V, V x 3f, u32 T (0: no mesh),
//                     T x 3f, u32 F, F faces of 104 bytes
//   face              3 vertex indices, 3 texcoord indices, material, 9 doubles (normals), 4 unused
//   key record        i32 kind (0 ends them), 2 x i32, then 12 bytes (kind 1) or 16 (kind 2)
//
// Materials with textures are shared by all legacy files through a cache
// that owns them; the other materials of a file belong to the mesh that uses
// them (LegacyGAFMesh) or are released when the file is done. A missing file
// or object, or a malformed one (logged), gives the placeholder sphere.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "nq/display/gimage.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"
#include "nq/supervisor/gafcursor.h"
#include "nq/supervisor/gafmesh.h"
#include "nq/supervisor/meshprocedural.h"
#include "nq/supervisor/nqmesh.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"

namespace {

// One cached textured material, found again by its base and illumination texture names; colour
// records also compare the material's colour, opacity and illumination before reusing it.
struct CacheEntry {
    std::string base;
    std::string illumination;
    NQMaterial* material;
};

// Process-wide; emptied by ClearLegacyMaterialCache.
std::vector<CacheEntry> g_cache;

// A mesh of a legacy file: its primitives' materials are either cached
// (owned by the cache) or listed here (owned by the mesh, released once).
struct LegacyGAFMesh : NQMesh {
    // Every primitive's material pointer is cleared, whether the cache or this mesh owns that
    // material; the owned ones are then released once each through the current supervisor, while
    // cached ones stay with the cache.
    ~LegacyGAFMesh() override
    {
        for (std::vector<NQOPrimitive*>* list : {&m_opaque, &m_second})
            for (NQOPrimitive* binding : *list)
                if (binding->primitive)
                    binding->primitive->material = nullptr;
        // With no current supervisor, the owned materials are not released here.
        if (NQSupervisor* sv = CurrentSupervisor())
            for (NQMaterial* m : m_owned)
                sv->ReleaseMaterial(m);
    }
    // Filled only by SettleMaterials, which adds each distinct material once and only when a
    // primitive of this mesh uses it.
    std::vector<NQMaterial*> m_owned;
};

// The first four values are in the same order as kNames in ParseVersion, so a name's index
// converts straight to its Version.
enum Version { kTest2, kTest3, kTest4, kTest4b, kUnknown };

Version ParseVersion(const uint8_t* header)
{
    static const char* const kNames[] = {"GAF Test2", "GAF Test3", "GAF Test4", "GAF Test4b"};
    // strcmp needs a NUL inside the 32 header bytes, so a header without one is rejected before
    // comparing. strcmp matches whole strings, so "GAF Test4b" is never taken for "GAF Test4".
    if (!memchr(header, 0, 32))
        return kUnknown;
    for (int i = 0; i < 4; ++i)
        if (strcmp(reinterpret_cast<const char*>(header), kNames[i]) == 0)
            return Version(i);
    return kUnknown;
}

// The text of a fixed field, at most `limit` characters.
std::string FieldText(const uint8_t* field, size_t width, size_t limit)
{
    // Stops at the first NUL, at width or at limit, whichever comes first. A 64-byte field with
    // limit 32 and no NUL gives its first 32 characters.
    size_t n = 0;
    while (n < width && n < limit && field[n])
        ++n;
    return std::string(reinterpret_cast<const char*>(field), n);
}

// Parse state for one file. materials and cached run in parallel with the material records: entry
// i is record i, and cached[i] is true when g_cache owns that material.
struct FileState {
    const char* file;
    NQSupervisor* sv;
    Version version;
    std::vector<NQMaterial*> materials;  // one per record
    std::vector<bool> cached;
};

// Texture names come from the file and are looked up under "textures/". A name that
// rlIsSafeRelativeName rejects is logged and gives no texture, so the material is left untextured.
NQTexture* LegacyTexture(NQSupervisor* sv, const std::string& name)
{
    std::string path = "textures/" + name;
    if (!rlIsSafeRelativeName(path.c_str())) {
        LogPrintf(GetGameLog(), "Error: texture name '%s' leaves the data directory.\n", name.c_str());
        return nullptr;
    }
    return sv->GetTexture(path.c_str(), 0x101);
}

// Asks the supervisor for a material with no name. The sRGB colour, with the opacity as its alpha,
// is converted to linear before it is stored in diffuse.
NQMaterial* NewUnnamed(NQSupervisor* sv, const float rgb[3], float opacity, float illumination)
{
    NQMaterial* m = sv->GetMaterial(nullptr);
    float colour[4] = {rgb[0], rgb[1], rgb[2], opacity};
    SRGBToLinearColor(colour, m->diffuse);
    m->illumination = illumination;
    return m;
}

// A 180- or 52-byte record.
void ConvertColourRecord(FileState& s, const uint8_t* record, bool wide)
{
    // The record begins with five floats: r, g, b, transparency and illumination. The base texture
    // name follows at byte 20, in 32 bytes for 52-byte records or 64 for 180-byte ones, and the
    // wide records add an illumination texture name at byte 84.
    float values[5];
    memcpy(values, record, sizeof values);
    const float* rgb = values;
    const float t = values[3], illumination = values[4];
    std::string base = FieldText(record + 20, wide ? 64 : 32, 32);
    std::string illum = wide ? FieldText(record + 84, 64, 32) : "";
    // The record stores transparency, so a value of 0.25 gives opacity 0.75.
    const double opacity = 1.0 - double(t);
    // The newest cache entries are searched first. Narrow records have no illumination texture, so
    // their lookup compares base names only and then the stored material's colour, opacity and
    // illumination against the record's values.
    for (auto e = g_cache.rbegin(); e != g_cache.rend(); ++e) {
        const NQMaterial* m = e->material;
        if (e->base == base && (!wide || e->illumination == illum) && double(m->diffuse[3]) == opacity &&
            m->diffuse[0] == rgb[0] && m->diffuse[1] == rgb[1] && m->diffuse[2] == rgb[2] &&
            m->illumination == illumination) {
            s.materials.push_back(e->material);
            s.cached.push_back(true);
            return;
        }
    }
    NQMaterial* m = NewUnnamed(s.sv, rgb, float(opacity), illumination);
    // Any nonzero transparency makes the material blended by source alpha, without depth writes.
    if (t != 0)
        m->flags |= NQMAT_BLENDED | NQMAT_NO_ZWRITE | NQMAT_BLEND_SRCALPHA;
    // A base texture replaces the record's colour with white.
    if (!base.empty()) {
        m->diffuse[0] = m->diffuse[1] = m->diffuse[2] = 1.0f;
        m->texturemap = LegacyTexture(s.sv, base);
    }
    if (!illum.empty())
        m->illummap = LegacyTexture(s.sv, illum);
    // Only materials with a base or illumination texture enter the cache. Plain coloured ones
    // belong to this file until SettleMaterials gives them to the mesh or releases them.
    bool textured = !base.empty() || !illum.empty();
    if (textured)
        g_cache.push_back({base, illum, m});
    s.materials.push_back(m);
    s.cached.push_back(textured);
}

// A 32-byte record: a texture name or "color r g b".
void ConvertNameRecord(FileState& s, const uint8_t* record)
{
    // A cache entry with the same base name is reused whatever its colour, including one made from
    // a colour record with no illumination texture.
    std::string name = FieldText(record, 32, 32);
    for (auto e = g_cache.rbegin(); e != g_cache.rend(); ++e)
        if (e->base == name) {
            s.materials.push_back(e->material);
            s.cached.push_back(true);
            return;
        }
    const float white[3] = {1, 1, 1};
    // Any name containing "color" is parsed as three decimal integers starting after its first six
    // characters. "color 255 128 0" gives 1.0, about 0.502 and 0. A missing number gives 0, and
    // strtol then leaves p where it was.
    if (name.find("color") != std::string::npos) {
        float rgb[3] = {0, 0, 0};
        const char* p = name.size() > 6 ? name.c_str() + 6 : "";
        for (float& c : rgb) {
            char* next;
            c = float(strtol(p, &next, 10)) / 255.0f;
            p = next;
        }
        s.materials.push_back(NewUnnamed(s.sv, rgb, 1.0f, 0));
        s.cached.push_back(false);
        return;
    }
    // Any other name becomes a white material textured from textures/<name>. It is cached under
    // that name even when the texture lookup returned nothing.
    NQMaterial* m = NewUnnamed(s.sv, white, 1.0f, 0);
    m->diffuse[0] = m->diffuse[1] = m->diffuse[2] = 1.0f;
    m->texturemap = LegacyTexture(s.sv, name);
    g_cache.push_back({name, "", m});
    s.materials.push_back(m);
    s.cached.push_back(true);
}

// The record width depends on the version. The whole block is checked to fit first, with count
// times width computed in 64 bits, so the loop can read records straight from the data. The cursor
// ends just past the block.
bool ReadMaterials(FileState& s, GAFCursor& c)
{
    uint32_t count = c.U32();
    const size_t width = s.version == kTest4b ? 180 : s.version == kTest2 ? 32 : 52;
    if (c.isShort || !c.Fits(uint64_t(count) * width))
        return false;
    for (uint32_t i = 0; i < count; ++i, c.pos += width) {
        const uint8_t* record = c.data + c.pos;
        if (s.version == kTest2)
            ConvertNameRecord(s, record);
        else
            ConvertColourRecord(s, record, s.version == kTest4b);
    }
    return true;
}

// Each key record is a 4-byte kind and 8 more bytes, then 12 bytes for kind 1, 16 for kind 2 and
// none for other kinds. A kind-2 record therefore takes 4 + 8 + 16 = 28 bytes. The result is true
// at kind 0 and false when the data is cut short.
bool SkipKeys(GAFCursor& c)
{
    for (;;) {
        int32_t kind = c.I32();
        if (c.isShort)
            return false;
        if (kind == 0)
            return true;
        if (!c.Skip(8 + (kind == 1 ? 12 : kind == 2 ? 16 : 0)))
            return false;
    }
}

// *largest is a running maximum of squared lengths kept across calls, so each primitive of a mesh
// can only grow its radius. A vertex at (3, 4, 0) gives 25, so the radius is 5.
void SetRadius(NQMesh* mesh, const float* positions, size_t vertices, float* largest)
{
    for (size_t i = 0; i < vertices; ++i) {
        const float* p = positions + 3 * i;
        *largest = std::max(*largest, p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    }
    mesh->m_radiussquared = *largest;
    mesh->m_radius = std::sqrt(*largest);
}

// ---------------------------------------------------------------------------
// Primitive lists (Test4, Test4b)

const char* ReadLegacyPrimitive(FileState& s, GAFCursor& c, const int32_t w[8], LegacyGAFMesh* mesh,
                                float* largest)
{
    // The eight header words are material index, kind, vertex count N, index count M and four
    // has-data flags.
    const int32_t material = w[0], kind = w[1], n = w[2], m = w[3];
    if (material < 0 || size_t(material) >= s.materials.size())
        return "a primitive names a missing material";
    if (n < 0 || m < 0)
        return "a primitive has a negative count";
    // Only kind 6 carries arrays. For other kinds N must be 0, and their flag words and M are not
    // acted on.
    if (kind != 6 && n != 0)
        return "a primitive of a kind without data has vertices";
    // Zeroed, so every array that is never read stays null.
    auto* p = static_cast<NQPrimitive*>(NQMalloc(sizeof(NQPrimitive)));
    memset(p, 0, sizeof *p);
    p->kind = uint32_t(kind);
    p->count = n;
    p->material = s.materials[size_t(material)];
    if (kind == 6) {
        NQTriangleArray& t = p->data.trianglearray;
        // Reads items times words floats, with the size in 64 bits. It allocates at least 4 bytes,
        // so a zero count still gives a non-null pointer and is not mistaken for data that was cut
        // short.
        auto array = [&c](int items, int words) -> float* {
            uint64_t bytes = uint64_t(items) * uint64_t(words) * 4;
            if (!c.Fits(bytes))
                return nullptr;
            auto* out = static_cast<float*>(NQMalloc(std::max<size_t>(size_t(bytes), 4)));
            memcpy(out, c.data + c.pos, size_t(bytes));
            c.pos += size_t(bytes);
            return out;
        };
        const char* problem = nullptr;
        // The arrays come in file order: positions, normals, texture coordinates, then indices,
        // each only when its flag word is nonzero. The first one that is cut short stops the
        // chain.
        if (w[4] && !(t.vertex = array(n, 3)))
            problem = "its positions are cut short";
        else if (w[5] && !(t.normal = array(n, 3)))
            problem = "its normals are cut short";
        else if (w[6] && !(t.texcoord = array(n, 2)))
            problem = "its texture coordinates are cut short";
        else if (w[7]) {
            // Indices are stored as 32-bit words, of which only the low 16 bits are kept. A word
            // of 0x00010002 keeps 2, which is valid only when N is greater than 2.
            if (!c.Fits(uint64_t(m) * 4)) {
                problem = "its indices are cut short";
            } else {
                t.numindices = m;
                t.index = static_cast<uint16_t*>(NQMalloc(std::max<size_t>(size_t(m) * 2, 2)));
                for (int i = 0; i < m && !problem; ++i)
                    if ((t.index[i] = uint16_t(c.U32() & 0xffff)) >= n)
                        problem = "an index lies past its vertices";
            }
        }
        // The material is still listed in the file state and is settled later, so its pointer is
        // cleared before the primitive's data is freed.
        if (problem) {
            p->material = nullptr;
            NQPrimitive::FreeData(p);
            NQFree(p);
            return problem;
        }
        // Primitives without positions leave the radius unchanged.
        if (t.vertex)
            SetRadius(mesh, t.vertex, size_t(n), largest);
    }
    // The primitive keeps its material pointer; the mesh's destructor clears it.
    mesh->AddPrimitive(p, nullptr, nullptr, nullptr, nullptr);
    return nullptr;
}

// Reads one primitive-list object after its marker: a mesh when its name
// matches; *why set when it is malformed.
LegacyGAFMesh* ReadPrimitiveObject(FileState& s, GAFCursor& c, const char* wanted, std::string* why)
{
    // The name is compared over exactly 32 bytes. A non-matching object returns null with *why
    // left empty, and the cursor sits just past the name, so FindObject goes on scanning word by
    // word for the next marker.
    if (!c.Fits(32)) {
        *why = "an object name is cut short";
        return nullptr;
    }
    bool match = strncmp(reinterpret_cast<const char*>(c.data + c.pos), wanted, 32) == 0;
    c.pos += 32;
    if (!match)
        return nullptr;
    // The 72 bytes are the second 32-byte name and the ten 4-byte floats.
    if (!c.Skip(72) || !SkipKeys(c)) {
        *why = "its header is cut short";
        return nullptr;
    }
    auto* mesh = new LegacyGAFMesh;
    float largest = 0;
    // Reads 8-word primitive headers until one of kind -1. On any error the partly built mesh is
    // deleted together with the primitives added so far.
    for (;;) {
        int32_t w[8];
        for (int32_t& word : w)
            word = c.I32();
        if (c.isShort) {
            *why = "its primitive list is cut short";
            break;
        }
        if (w[1] == -1)
            return mesh;
        if (const char* problem = ReadLegacyPrimitive(s, c, w, mesh, &largest)) {
            *why = problem;
            break;
        }
    }
    delete mesh;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Face lists (Test2, Test3)

struct Face {
    // Read from a 104-byte record: 12 + 12 + 4 + 72 = 100 bytes, then 4 unused bytes.
    int32_t vertex[3];
    int32_t texcoord[3];
    int32_t material;
    double normals[9];
};

// Positions and texture coordinates are copied into the two vectors, and the raw pointers point
// into them. ConvertRun uses only the first two of each three texture-coordinate floats.
struct FaceObject {
    std::vector<float> positionArray;
    std::vector<float> texcoordArray;  // 3 floats each
    const float* positions = nullptr;
    uint32_t vertices = 0;
    const float* texcoords = nullptr;
    uint32_t texcoordCount = 0;
    std::vector<Face> faces;
};

// One run of faces of one material into a kind-6 primitive.
const char* ConvertRun(const FaceObject& o, const Face* first, const Face* last, NQMaterial* material,
                       LegacyGAFMesh* mesh)
{
    // The primitive is added to the mesh before it is filled, so that after an early error return
    // it is deleted along with the mesh.
    auto* p = static_cast<NQPrimitive*>(NQMalloc(sizeof(NQPrimitive)));
    memset(p, 0, sizeof *p);
    p->kind = NQPRIM_TRIANGLES;
    p->material = material;
    mesh->AddPrimitive(p, nullptr, nullptr, nullptr, nullptr);
    // With a texture, an output vertex is keyed by its texture-coordinate and position pair:
    // texcoord 3 with position 7 gives key 0x30007. Without one, the key is the position alone, so
    // corners sharing a position share a vertex and use texture coordinate 0. A shared vertex
    // keeps the normal of the first corner that created it.
    const bool textured = material && material->texturemap;
    std::map<uint32_t, uint16_t> numbers;
    std::vector<float> positions, texcoords, normals;
    std::vector<uint16_t> indices;
    for (const Face* f = first; f != last; ++f) {
        for (int corner = 0; corner < 3; ++corner) {
            const uint32_t v = uint32_t(f->vertex[corner]), t = uint32_t(f->texcoord[corner]);
            if (v >= o.vertices || t >= o.texcoordCount)
                return "a face names a missing vertex or texture coordinate";
            const uint32_t key = textured ? (t << 16) | v : (v & 0xffff);
            auto found = numbers.find(key);
            if (found != numbers.end()) {
                indices.push_back(found->second);
                continue;
            }
            // Output indices are 16-bit, so one material's run can have at most 65536 distinct
            // vertices.
            if (numbers.size() >= 65536)
                return "a material's faces use more than 65536 vertices";
            if ((key >> 16) >= o.texcoordCount)
                return "a face names a missing texture coordinate";
            const uint16_t number = uint16_t(numbers.size());
            numbers.emplace(key, number);
            positions.insert(positions.end(), o.positions + 3 * size_t(v), o.positions + 3 * size_t(v) + 3);
            const float* uv = o.texcoords + 3 * size_t(key >> 16);
            // Both texture coordinates are flipped, so (0.25, 0) becomes (0.75, 1).
            texcoords.push_back(1 - uv[0]);
            texcoords.push_back(1 - uv[1]);
            for (int k = 0; k < 3; ++k)
                normals.push_back(float(f->normals[3 * corner + k]));
            indices.push_back(number);
        }
    }
    // Allocates at least one element, so even an empty vector gets storage.
    auto copy = [](const auto& values) {
        using T = typename std::decay_t<decltype(values)>::value_type;
        auto* out = static_cast<T*>(NQMalloc(std::max<size_t>(values.size() * sizeof(T), sizeof(T))));
        std::copy(values.begin(), values.end(), out);
        return out;
    };
    NQTriangleArray& a = p->data.trianglearray;
    a.vertex = copy(positions);
    a.texcoord = copy(texcoords);
    a.normal = copy(normals);
    a.index = copy(indices);
    a.numindices = int(indices.size());
    // count is the number of distinct vertices, and numindices is three per face.
    p->count = int(numbers.size());
    return nullptr;
}

// A stable sort groups the faces by material and keeps their file order within each group.
// Materials 2, 0, 2 give the runs [0] and [2, 2], one primitive each. The radius covers all of the
// object's positions, whether or not a face uses them.
LegacyGAFMesh* ConvertGAFFaces(FileState& s, FaceObject& o, std::string* why)
{
    auto* mesh = new LegacyGAFMesh;
    std::stable_sort(o.faces.begin(), o.faces.end(),
                     [](const Face& a, const Face& b) { return a.material < b.material; });
    for (auto run = o.faces.begin(); run != o.faces.end();) {
        auto end = std::find_if(run, o.faces.end(), [&](const Face& f) { return f.material != run->material; });
        if (run->material < 0 || size_t(run->material) >= s.materials.size()) {
            *why = "a face names a missing material";
            delete mesh;
            return nullptr;
        }
        if (const char* problem = ConvertRun(o, &*run, &*run + (end - run), s.materials[size_t(run->material)],
                                             mesh)) {
            *why = problem;
            delete mesh;
            return nullptr;
        }
        run = end;
    }
    float largest = 0;
    SetRadius(mesh, o.positions, o.vertices, &largest);
    return mesh;
}

// Every section is bounds-checked and stepped over even when the name does not match, so the
// cursor ends past the object and the scan goes on from there. The 104 header bytes are the
// 32-byte name and 72 more bytes.
LegacyGAFMesh* ReadFaceObject(FileState& s, GAFCursor& c, const char* wanted, std::string* why)
{
    if (!c.Fits(104)) {
        *why = "an object header is cut short";
        return nullptr;
    }
    std::string name = FieldText(c.data + c.pos, 32, 32);
    c.pos += 104;
    FaceObject o;
    if (!SkipKeys(c) || (o.vertices = c.U32(), c.isShort) || !c.Fits(uint64_t(o.vertices) * 12)) {
        *why = "its vertices are cut short";
        return nullptr;
    }
    const uint8_t* positions = c.data + c.pos;
    c.pos += size_t(o.vertices) * 12;
    o.texcoordCount = c.U32();
    if (c.isShort) {
        *why = "it is cut short";
        return nullptr;
    }
    // A texture-coordinate count of zero means the object has no mesh. *why stays empty, so
    // FindObject keeps searching from this point.
    if (o.texcoordCount == 0)
        return nullptr;
    if (!c.Fits(uint64_t(o.texcoordCount) * 12)) {
        *why = "its texture coordinates are cut short";
        return nullptr;
    }
    const uint8_t* texcoords = c.data + c.pos;
    c.pos += size_t(o.texcoordCount) * 12;
    uint32_t faces = c.U32();
    if (c.isShort || !c.Fits(uint64_t(faces) * 104)) {
        *why = "its faces are cut short";
        return nullptr;
    }
    const uint8_t* at = c.data + c.pos;
    c.pos += size_t(faces) * 104;
    // The name is checked only after the whole object has been passed.
    if (name != wanted)
        return nullptr;
    // Copied out of the file's bytes, which need not be aligned for floats.
    // (An empty array has no data pointer to copy into.)
    o.positionArray.resize(size_t(o.vertices) * 3);
    if (!o.positionArray.empty())
        memcpy(o.positionArray.data(), positions, o.positionArray.size() * 4);
    o.texcoordArray.resize(size_t(o.texcoordCount) * 3);
    if (!o.texcoordArray.empty())
        memcpy(o.texcoordArray.data(), texcoords, o.texcoordArray.size() * 4);
    o.positions = o.positionArray.data();
    o.texcoords = o.texcoordArray.data();
    o.faces.resize(faces);
    for (uint32_t i = 0; i < faces; ++i, at += 104) {
        Face& f = o.faces[i];
        memcpy(f.vertex, at, 12);
        memcpy(f.texcoord, at + 12, 12);
        memcpy(&f.material, at + 24, 4);
        memcpy(f.normals, at + 28, 72);
    }
    return ConvertGAFFaces(s, o, why);
}

// ---------------------------------------------------------------------------
// The file

// The offset of the last index entry named `wanted`, or -1.
int64_t FindInIndex(GAFCursor& c, const char* wanted, bool* ok)
{
    // Each entry is 36 bytes: a 32-byte name and a 4-byte offset. Later entries win, so entries
    // "a" at 100 and "a" at 200 give 200. The cursor ends past the index, where the materials
    // begin.
    int32_t count = c.I32();
    *ok = !c.isShort && count >= 0 && c.Fits(uint64_t(count) * 36);
    if (!*ok)
        return -1;
    int64_t offset = -1;
    for (int32_t i = 0; i < count; ++i, c.pos += 36) {
        int32_t at;
        memcpy(&at, c.data + c.pos + 32, 4);
        if (FieldText(c.data + c.pos, 32, 32) == wanted)
            offset = at;
    }
    return offset;
}

LegacyGAFMesh* FindObject(FileState& s, GAFCursor& c, const char* wanted, std::string* why)
{
    // Scans 32-bit words from the cursor. A word of 1 starts an object, and the search stops at
    // the first mesh built or the first error recorded.
    const bool primitiveList = s.version == kTest4 || s.version == kTest4b;
    while (!c.AtEnd()) {
        int32_t marker = c.I32();
        if (c.isShort)
            break;
        if (marker != 1)
            continue;
        LegacyGAFMesh* mesh =
            primitiveList ? ReadPrimitiveObject(s, c, wanted, why) : ReadFaceObject(s, c, wanted, why);
        if (mesh || !why->empty())
            return mesh;
    }
    return nullptr;
}

// Materials the mesh uses and the cache does not own become the mesh's; the
// rest of the file's own materials are released.
void SettleMaterials(FileState& s, LegacyGAFMesh* mesh)
{
    // Cached materials are skipped, and a pointer that appears earlier in the list is handled only
    // at its first appearance. A material is kept by the mesh when any primitive in either list
    // uses it; otherwise it is released.
    for (size_t i = 0; i < s.materials.size(); ++i) {
        NQMaterial* m = s.materials[i];
        if (s.cached[i] || std::find(s.materials.begin(), s.materials.begin() + long(i), m) !=
                               s.materials.begin() + long(i))
            continue;
        bool used = false;
        if (mesh)
            for (const std::vector<NQOPrimitive*>* list : {&mesh->m_opaque, &mesh->m_second})
                for (const NQOPrimitive* b : *list)
                    used = used || b->primitive->material == m;
        if (used)
            mesh->m_owned.push_back(m);
        else
            s.sv->ReleaseMaterial(m);
    }
}

// kNotLegacy lets the caller try another format; kPlaceholder means a legacy file without a usable
// object.
enum Outcome { kFound, kPlaceholder, kNotLegacy };

// The order is header, index (Test4 and Test4b only), materials, then objects. The materials are
// read even when no object will be found, since they must be settled afterwards. In unindexed
// files offset stays 0, so the object scan starts where the materials end. In indexed files a name
// missing from the index gives -1, which means no scan and no error logged.
Outcome ParseLegacy(FileState& s, const uint8_t* data, size_t size, const char* wanted, NQMesh** out)
{
    GAFCursor c{data, 0, size, false};
    if (!c.Fits(32) || (s.version = ParseVersion(data)) == kUnknown)
        return kNotLegacy;
    c.pos = 32;
    std::string why;
    int64_t offset = 0;
    bool indexed = s.version == kTest4 || s.version == kTest4b;
    bool ok = true;
    if (indexed)
        offset = FindInIndex(c, wanted, &ok);
    if (!ok || !ReadMaterials(s, c))
        why = "its index or materials are cut short";
    LegacyGAFMesh* mesh = nullptr;
    if (why.empty() && offset >= 0) {
        if (indexed) {
            // An offset exactly at the end is allowed; it gives an empty scan and the placeholder.
            if (uint64_t(offset) > size)
                why = "an object offset lies past the end";
            else
                c.pos = size_t(offset);
        }
        if (why.empty())
            mesh = FindObject(s, c, wanted, &why);
    }
    if (!why.empty())
        LogPrintf(GetGameLog(), "Error: object '%s' in mesh file %s refused: %s.\n", wanted, s.file, why.c_str());
    // Runs on every path past the header, including errors, so the file's uncached materials are
    // either given to the mesh or released.
    SettleMaterials(s, mesh);
    if (!mesh)
        return kPlaceholder;
    mesh->CreateBuffers();
    *out = mesh;
    return kFound;
}

} // namespace

// Without a supervisor the sphere primitive has no material, because it was zeroed. With one, it
// gets a white material with illumination 1.
NQMesh* MakePlaceholderMesh(NQSupervisor* sv)
{
    auto* mesh = new NQMesh;
    auto* p = static_cast<NQPrimitive*>(NQMalloc(sizeof(NQPrimitive)));
    memset(p, 0, sizeof *p);
    MakeSpherePrimitive(4, 2, false, false, false, p, 2.0f);
    if (sv) {
        p->material = sv->GetMaterial(nullptr);
        const float white[4] = {1, 1, 1, 1};
        std::copy(white, white + 4, p->material->diffuse);
        p->material->illumination = 1.0f;
    }
    mesh->AddPrimitive(p, nullptr, nullptr, nullptr, nullptr);
    return mesh;
}

// With a supervisor the file is fully parsed. Without one only the header is checked, and a
// recognised file gets the placeholder. Null is returned only for data that is not a legacy file;
// on every other return the callback, if any, receives the mesh and the requested name.
NQMesh* LoadLegacyGAFMeshesFromMemory(const char* name, const char* file, const uint8_t* data, size_t size,
                                      NQSupervisor* sv, NQMeshLoadCallback callback)
{
    const char* wanted = name ? name : "";
    NQMesh* mesh = nullptr;
    if (sv) {
        FileState s{file ? file : "", sv, kUnknown, {}, {}};
        if (ParseLegacy(s, data, size, wanted, &mesh) == kNotLegacy)
            return nullptr;
    } else if (size < 32 || ParseVersion(data) == kUnknown) {
        return nullptr;
    }
    if (!mesh)
        mesh = MakePlaceholderMesh(sv);
    if (callback)
        callback(mesh, name);
    return mesh;
}

// A file that cannot be viewed is logged and still gets a placeholder mesh, passed to the callback
// like a loaded one.
NQMesh* LoadLegacyGAFMeshes(const char* name, const char* file, NQSupervisor* sv, NQMeshLoadCallback callback)
{
    // Parsed from a view of the file: every mesh copies what it keeps, so
    // nothing points into the view once the parse is done.
    RaylibView view;
    if (!rlViewFile(file, &view)) {
        LogMessage(GetGameLog(), 44, file ? file : "");
        NQMesh* mesh = MakePlaceholderMesh(sv);
        if (callback)
            callback(mesh, name);
        return mesh;
    }
    return LoadLegacyGAFMeshesFromMemory(name, file, view.data, view.size, sv, callback);
}

// Cached materials are released through the current supervisor when there is one. The cache is
// emptied either way.
void ClearLegacyMaterialCache()
{
    NQSupervisor* sv = CurrentSupervisor();
    for (const CacheEntry& e : g_cache)
        if (sv)
            sv->ReleaseMaterial(e.material);
    g_cache.clear();
}

// The number of cache entries, one per textured material created since the last clear.
size_t LegacyMaterialCacheSize()
{
    return g_cache.size();
}
