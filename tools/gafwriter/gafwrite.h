// Writers of the two mesh-file formats the engine reads: the chunked GAF
// file ("FORM" of type "GAF1") and the legacy files "GAF Test2" to
// "GAF Test4b". Files are described by plain records below and written to
// bytes; every chunk kind the readers take can be produced, including the
// unusual ones (fixed and padded names, PRIM with its trailing array, PMSH,
// ECOL, TRIC, 32-bit index lists, hierarchy nodes with their text,
// unknown chunks that the reader skips). Used by the tests, the fuzz seeds,
// the benchmarks and the sample data.
//
// Layouts written (all integers and floats 32-bit little-endian):
//   GAF:     "FORM" u32 size "GAF1" { tag u32 size data }...
//   legacy:  32-byte version text, [index], u32 material count, records,
//            then markers: i32 1 introduces an object.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gafwrite {

// Little-endian byte sink with nested chunks.
class ByteWriter {
public:
    void U8(uint8_t v) { bytes.push_back(v); }
    void U32(uint32_t v);
    void I32(int32_t v) { U32(uint32_t(v)); }
    void F32(float v);
    void F64(double v);
    void Tag(const char* tag);  // four characters
    // 32 bytes: the name (at most 31 characters kept), NUL, zeros.
    void FixedName(const std::string& name, size_t width = 32);
    // Name, NUL, and one pad byte when the name has an even length.
    void PaddedName(const std::string& name);
    // The text and its NUL.
    void Text(const std::string& text);
    void Raw(const std::vector<uint8_t>& data) { bytes.insert(bytes.end(), data.begin(), data.end()); }
    // A chunk: tag and a size field that End fills with the bytes written
    // since Begin.
    void Begin(const char* tag);
    void End();

    std::vector<uint8_t> bytes;

private:
    std::vector<size_t> open_;
};

// ---- GAF ("FORM"/"GAF1")

enum NameEncoding { kFixed, kPadded };

struct GafMaterial {
    std::string name;
    NameEncoding encoding = kFixed;  // MAT1 or MAT2
    std::optional<std::array<float, 4>> colour, ambient, specular;
    std::string diffuseTexture, bumpTexture, reflectionTexture, shader;
    std::optional<float> illumination;
    std::string illuminationTexture;  // only with illumination
    std::optional<int32_t> flags;
};

enum PrimitiveChunk { kPRIM, kPRI2, kPRI3 };

struct GafPrimitive {
    PrimitiveChunk chunk = kPRI2;  // PRI3 writes a padded material name
    uint32_t kindWord = 6;
    int32_t count = 0;             // vertices
    float pointSize = 1.0f;        // kind 1
    // Kinds 6 and 7. An empty array is written as absent.
    std::vector<float> positions, normals, texcoords;  // texcoords: 2 or 4 floats a vertex
    uint32_t texcoordMode = 1;     // 0 none in the file, 2 two sets, else one set
    std::vector<int32_t> indices;
    std::optional<int32_t> indexCount;  // written instead of indices.size()
    bool hasIndices = true;
    std::optional<std::string> material;
};

struct GafNode {
    std::string name;
    NameEncoding encoding = kFixed;  // HIER or HIE2
    std::array<float, 3> position{};
    std::array<float, 4> orientation{0, 0, 0, 1};  // x, y, z, w
    int32_t integer = 0;
    std::optional<std::string> property;  // written with its NUL
};

struct GafChange {
    uint32_t triangleArray = 0;
    int32_t splitVertex = 0;
    std::vector<std::array<int32_t, 4>> triangles;  // position, a, b, c
    std::vector<std::array<int32_t, 2>> fixes;      // position, vertex
};

struct GafLevel {
    float threshold = 0;
    std::vector<GafChange> changes;
    int unknownSubChunks = 0;  // written before the changes, counted in C
};

struct GafProgressive {
    NameEncoding encoding = kFixed;  // PMSH or PMH2
    std::vector<std::string> materials;
    std::vector<GafLevel> levels;
};

struct GafObject {
    std::string name;
    NameEncoding encoding = kFixed;  // GOBJ or GOB2
    std::optional<std::array<float, 2>> info;  // radius, squared radius
    std::optional<GafProgressive> progressive;  // written after INFO
    std::vector<GafNode> nodes;
    std::vector<GafPrimitive> primitives;
    bool unknownSubChunk = false;  // a chunk the reader skips, first
};

struct GafFile {
    std::vector<GafMaterial> materials;  // written before the objects
    std::vector<GafObject> objects;
    bool unknownChunk = false;  // a top-level chunk the reader skips
};

std::vector<uint8_t> WriteGaf(const GafFile& file);
void WriteGafObject(ByteWriter& out, const GafObject& object);
void WriteGafPrimitive(ByteWriter& out, const GafPrimitive& primitive);

// ---- legacy ("GAF Test2" ... "GAF Test4b")

struct LegacyMaterial {
    float rgb[3] = {1, 1, 1};
    float transparency = 0;
    float illumination = 0;
    std::string baseTexture;
    std::string illuminationTexture;  // 180-byte records only
    std::string name;                 // 32-byte records: texture or "color r g b"
};

struct LegacyPrimitive {
    int32_t material = 0;
    int32_t kind = 6;
    int32_t count = 0;
    std::vector<float> positions, normals, texcoords;
    std::vector<int32_t> indices;
    // Flags as written; by default the arrays that are not empty.
    std::optional<std::array<int32_t, 4>> flags;
};

struct LegacyFace {
    std::array<int32_t, 3> vertex{};
    std::array<int32_t, 3> texcoord{};
    int32_t material = 0;
    std::array<double, 9> normals{};
};

struct LegacyObject {
    std::string name;
    std::vector<int32_t> keyKinds;  // key records before the geometry
    // Test4, Test4b
    std::vector<LegacyPrimitive> primitives;
    // Test2, Test3
    std::vector<float> positions;  // 3 a vertex
    std::vector<float> texcoords;  // 3 a coordinate (u, v, unused)
    std::vector<LegacyFace> faces;
    int32_t markerBefore = 0;  // when not 0, a marker other than 1 first
};

struct LegacyFile {
    std::string version = "GAF Test4b";
    std::vector<LegacyMaterial> materials;
    std::vector<LegacyObject> objects;
    // Index entries beyond the one per object: (name, object number).
    std::vector<std::pair<std::string, int>> extraIndex;
};

std::vector<uint8_t> WriteLegacy(const LegacyFile& file);

// ---- sample meshes

// A ship hull with its two lower details, a station with attached objects,
// a missile, and an asteroid with a ".lod" list and a progressive level
// list. Paths are relative to the data directory ("gaf/ship.dfs", ...).
struct SampleFile {
    std::string path;
    std::vector<uint8_t> bytes;
};
std::vector<SampleFile> SampleMeshes();

// A file of `objects` objects of `triangles` triangles each (benchmarks).
GafFile LargeGafFile(int objects, int triangles);

// Seeds of the fuzz targets: GAF files, legacy files and ".lod" lists.
std::vector<SampleFile> GafSeeds();
std::vector<SampleFile> LegacySeeds();
std::vector<SampleFile> LodListSeeds();

}  // namespace gafwrite
