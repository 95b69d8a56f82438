// Legacy GAF mesh files: the index, material records and the shared cache,
// primitive and face lists, the placeholder sphere, and malformed files.
#include "meshfiletest.h"
#include "nq/display/gimage.h"
#include "nq/supervisor/supermat.h"

namespace {

using namespace gafwrite;
using meshfiletest::MeshFileTest;
using meshfiletest::Seen;

// Fixture for legacy mesh files loaded without a render driver: Load writes a LegacyFile to bytes
// and parses them from memory as "test.gaf", and each mesh the loader hands back is reported
// through meshfiletest::Record, which Seen() then lists.
class GafLegacyTest : public MeshFileTest {
protected:
    void SetUp() override
    {
        MeshFileTest::SetUp();
        StartWithoutDriver();
    }
    // The name picks which object of the file becomes the mesh; the file name "test.gaf" is the
    // one the malformed-object log lines must name.
    NQMesh* Load(const LegacyFile& f, const char* name)
    {
        std::vector<uint8_t> bytes = WriteLegacy(f);
        return LoadLegacyGAFMeshesFromMemory(name, "test.gaf", bytes.data(), bytes.size(), sv.get(),
                                             meshfiletest::Record);
    }
    // at() fails the test on a missing primitive instead of reading past the list.
    static const NQPrimitive* Prim(const NQMesh* m, size_t i) { return m->m_opaque.at(i)->primitive; }
};

// A one-triangle primitive at vertices (x,0,0), (0,1,0) and (0,0,2), so a test can tell which
// object was read from the first coordinate and from the radius once x exceeds 2.
LegacyPrimitive Triangle(int material, float x)
{
    LegacyPrimitive p;
    p.material = material;
    p.count = 3;
    p.positions = {x, 0, 0, 0, 1, 0, 0, 0, 2};
    p.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    p.texcoords = {0, 0, 1, 0, 0, 1};
    p.indices = {0, 1, 2};
    return p;
}

// An object of that name made only of primitive lists, with key kinds 1, 2 and 3.
LegacyObject PrimitiveObject(const std::string& name, std::vector<LegacyPrimitive> prims)
{
    LegacyObject o;
    o.name = name;
    o.keyKinds = {1, 2, 3};
    o.primitives = std::move(prims);
    return o;
}

// Both objects are named "hull"; the extra index entry points at the second, and the mesh's first
// vertex x of 7 rather than 5 shows that this later entry won.
TEST_F(GafLegacyTest, PrimitiveListReadsBackAndTheLaterIndexEntryWins)
{
    LegacyFile f;
    f.materials.resize(1);
    f.objects = {PrimitiveObject("hull", {Triangle(0, 5)}), PrimitiveObject("hull", {Triangle(0, 7)})};
    f.objects[1].markerBefore = 9;  // skipped
    f.extraIndex = {{"hull", 1}};
    NQMesh* mesh = Load(f, "hull");
    ASSERT_NE(mesh, nullptr);
    // Record is called once per load, with the returned mesh.
    ASSERT_EQ(Seen().size(), 1u);
    EXPECT_EQ(Seen()[0].first, mesh);
    const NQPrimitive* p = Prim(mesh, 0);
    EXPECT_EQ(p->data.trianglearray.vertex[0], 7.0f);
    EXPECT_EQ(std::vector<float>(p->data.trianglearray.texcoord, p->data.trianglearray.texcoord + 6),
              f.objects[1].primitives[0].texcoords);
    EXPECT_EQ(p->data.trianglearray.numindices, 3);
    EXPECT_EQ(p->data.trianglearray.index[2], 2);
    // Radius 7 comes from the farthest vertex (7,0,0), since the others lie at 1 and 2; its square
    // is 49.
    EXPECT_EQ(mesh->m_radius, 7.0f);
    EXPECT_EQ(mesh->m_radiussquared, 49.0f);
}

TEST_F(GafLegacyTest, ColourRecordsShareCachedTexturedMaterials)
{
    // The material cache outlives each load, so the second version's file sees the first file's
    // entries; it is only emptied by ClearMeshes after the loop.
    for (const char* version : {"GAF Test4", "GAF Test4b"}) {
        SCOPED_TRACE(version);
        LegacyFile f;
        f.version = version;
        LegacyMaterial textured;
        textured.baseTexture = "plate.tga";
        LegacyMaterial grey = textured;
        grey.rgb[0] = grey.rgb[1] = grey.rgb[2] = 0.5f;
        LegacyMaterial plain;
        plain.rgb[0] = 0.25f;
        plain.transparency = 0.5f;
        // Two identical textured records, a grey copy and an untextured record with transparency
        // 0.5: the first three give opaque primitives, the last goes to the second list.
        f.materials = {textured, textured, grey, plain};
        f.objects = {PrimitiveObject("o", {Triangle(0, 1), Triangle(1, 1), Triangle(2, 1), Triangle(3, 1)})};
        NQMesh* mesh = Load(f, "o");
        ASSERT_EQ(mesh->m_opaque.size(), 3u);
        // The identical records share one material, while the grey copy gets its own.
        EXPECT_EQ(Prim(mesh, 0)->material, Prim(mesh, 1)->material);
        EXPECT_NE(Prim(mesh, 0)->material, Prim(mesh, 2)->material);
        EXPECT_EQ(Prim(mesh, 0)->material->name, nullptr);
        const NQMaterial* blended = mesh->m_second.at(0)->primitive->material;
        // The transparent record's flags and diffuse alpha carry its 0.5 transparency.
        EXPECT_EQ(blended->flags, 0x25u);
        EXPECT_EQ(blended->diffuse[3], 0.5f);
    }
    // The second file shares the first file's white textured material; the
    // grey one never matches a cached (white) material.
    EXPECT_EQ(LegacyMaterialCacheSize(), 3u);
    // Releasing all meshes also empties the legacy material cache.
    ClearMeshes();
    EXPECT_EQ(LegacyMaterialCacheSize(), 0u);
}

// In the name-record version a "color r g b" name gives an untextured colour, while a file name
// gives a textured material.
TEST_F(GafLegacyTest, NameRecordsGiveTexturesOrPlainColours)
{
    LegacyFile f;
    f.version = "GAF Test2";
    LegacyMaterial red;
    red.name = "color 255 0 0";
    LegacyMaterial texture;
    texture.name = "rock.tga";
    f.materials = {red, texture};
    LegacyObject o;
    o.name = "faces";
    o.positions = {0, 0, 0, 3, 0, 0, 0, 4, 0};
    o.texcoords = {0.25f, 0.75f, 0};
    LegacyFace a;
    a.vertex = {0, 1, 2};
    LegacyFace b = a;
    b.material = 1;
    // The faces come in material order 1 then 0, so the primitives' order checked below is not the
    // face order.
    o.faces = {b, a};
    f.objects = {o};
    NQMesh* mesh = Load(f, "faces");
    ASSERT_EQ(mesh->m_opaque.size(), 2u);
    // Runs in material order.
    const NQMaterial* colour = Prim(mesh, 0)->material;
    // The expected red is converted from sRGB to linear in place, to match the stored diffuse.
    float want[4] = {1, 0, 0, 1};
    SRGBToLinearColor(want, want);
    EXPECT_EQ(std::vector<float>(colour->diffuse, colour->diffuse + 4), std::vector<float>(want, want + 4));
    EXPECT_EQ(colour->texturemap, nullptr);
    // The textured material's diffuse is white, as its green channel of 1 shows.
    EXPECT_EQ(Prim(mesh, 1)->material->diffuse[1], 1.0f);
    // The object's stored coordinates 0.25 and 0.75 read back in swapped order on the first
    // vertex.
    const float* uv = Prim(mesh, 0)->data.trianglearray.texcoord;
    EXPECT_EQ(uv[0], 0.75f);
    EXPECT_EQ(uv[1], 0.25f);
    // Radius 4 from the vertex (0,4,0).
    EXPECT_EQ(mesh->m_radius, 4.0f);
    EXPECT_EQ(LegacyMaterialCacheSize(), 1u);
}

// Faces that meet at a vertex with different texture coordinates share it
// unless the material has a base texture.
TEST_F(MeshFileTest, FaceVerticesAreSharedOnlyWithoutABaseTexture)
{
    // The base texture is named bare in the record but added under textures/, and a driver is
    // started so it can load.
    StartWithDriver();
    AddFile("textures/grid.tga", meshfiletest::TinyTga());
    LegacyFile f;
    f.version = "GAF Test3";
    LegacyMaterial plain;
    LegacyMaterial textured;
    textured.baseTexture = "grid.tga";
    f.materials = {plain, textured};
    LegacyObject o;
    // A quad of four positions split into two faces that share positions 1 and 2; face b reaches
    // them through different texture-coordinate indices than face a.
    o.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    o.texcoords = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    LegacyFace a;
    a.vertex = {0, 1, 2};
    a.texcoord = {0, 1, 2};
    a.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    LegacyFace b = a;
    b.vertex = {1, 3, 2};
    b.texcoord = {3, 0, 1};
    for (int material = 0; material < 2; ++material) {
        SCOPED_TRACE(material);
        a.material = b.material = material;
        o.name = "quad" + std::to_string(material);
        o.faces = {a, b};
        f.objects = {o};
        std::vector<uint8_t> bytes = WriteLegacy(f);
        NQMesh* mesh = LoadLegacyGAFMeshesFromMemory(o.name.c_str(), "q.gaf", bytes.data(), bytes.size(), sv.get(),
                                                     meshfiletest::Record);
        const NQPrimitive* p = mesh->m_opaque.at(0)->primitive;
        // Shared corners leave the quad's 4 positions as 4 vertices; with a base texture each of
        // the 2 faces' 3 corners stays its own vertex, giving 6; both keep 6 indices.
        EXPECT_EQ(p->count, material == 0 ? 4 : 6);
        EXPECT_EQ(p->data.trianglearray.numindices, 6);
        EXPECT_EQ(p->data.trianglearray.normal[2], 1.0f);
    }
}

// Three face-list objects precede the index lookup; asking for the last one means the first two
// objects' positions and faces must be stepped over correctly.
TEST_F(GafLegacyTest, AFaceListRequestForTheThirdObjectReadsPastTheOthers)
{
    LegacyFile f;
    f.version = "GAF Test3";
    f.materials.resize(1);
    for (int i = 0; i < 3; ++i) {
        LegacyObject o;
        o.name = "part" + std::to_string(i);
        o.keyKinds = {2};
        o.positions = {float(i + 1), 0, 0, 0, 1, 0, 0, 0, 1};
        o.texcoords = {0, 0, 0};
        LegacyFace face;
        face.vertex = {0, 1, 2};
        o.faces = {face, face};
        f.objects.push_back(o);
    }
    NQMesh* mesh = Load(f, "part2");
    ASSERT_NE(mesh, nullptr);
    // Radius 3 is part2's first vertex (3,0,0), proving the right object was read.
    EXPECT_EQ(mesh->m_radius, 3.0f);
    // Two faces on the same three vertices give 6 indices but only 3 vertices.
    EXPECT_EQ(Prim(mesh, 0)->data.trianglearray.numindices, 6);
    EXPECT_EQ(Prim(mesh, 0)->count, 3);
}

// A legacy file on disk is parsed from a mapped view; the mesh keeps its
// arrays after the view is gone.
TEST_F(GafLegacyTest, ADiskFileLoadsThroughItsView)
{
    LegacyFile f;
    f.version = "GAF Test3";
    f.materials.resize(1);
    LegacyObject o;
    o.name = "part";
    o.keyKinds = {2};
    o.positions = {3, 0, 0, 0, 1, 0, 0, 0, 1};
    o.texcoords = {0, 0, 0};
    LegacyFace face;
    face.vertex = {0, 1, 2};
    o.faces = {face};
    f.objects.push_back(o);
    const std::vector<uint8_t> bytes = WriteLegacy(f);
    // The file goes under the sandbox root so it is read from disk rather than from a memory
    // entry.
    const std::string disk = box.root + "/part.gaf";
    FILE* out = fopen(disk.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);

    // The path is given whole here, unlike the memory loads, which take the bytes directly.
    NQMesh* mesh = LoadLegacyGAFMeshes("part", disk.c_str(), sv.get(), meshfiletest::Record);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->m_radius, 3.0f);
    ASSERT_EQ(Prim(mesh, 0)->count, 3);
    const float* v = Prim(mesh, 0)->data.trianglearray.vertex;
    EXPECT_EQ(std::vector<float>(v, v + 9), o.positions);
}

TEST_F(GafLegacyTest, MissingFilesAndObjectsGiveThePlaceholder)
{
    SetLogMessageTable(nullptr, 0);
    // A file that does not exist still yields a mesh, reported to Record under the requested name.
    NQMesh* mesh = LoadLegacyGAFMeshes("ghost", "gaf/none.gaf", sv.get(), meshfiletest::Record);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(Seen().size(), 1u);
    EXPECT_EQ(Seen()[0].first, mesh);
    EXPECT_EQ(Seen()[0].second, "ghost");
    const NQPrimitive* p = Prim(mesh, 0);
    EXPECT_EQ(p->kind, 7u);
    EXPECT_EQ(p->count, 15);
    EXPECT_EQ(p->data.trianglearray.numindices, 24);
    EXPECT_EQ(p->data.trianglearray.normal, nullptr);
    EXPECT_EQ(p->data.trianglearray.texcoord, nullptr);
    EXPECT_EQ(p->data.trianglearray.vertex[1], 2.0f);  // the north pole at radius 2
    EXPECT_EQ(std::vector<float>(p->material->diffuse, p->material->diffuse + 4), std::vector<float>(4, 1.0f));
    EXPECT_EQ(p->material->illumination, 1.0f);

    // An object missing from a readable file also falls back to the placeholder, and this logs
    // nothing.
    log.Clear();
    LegacyFile f;
    f.materials.resize(1);
    f.objects = {PrimitiveObject("hull", {Triangle(0, 1)})};
    ASSERT_NE(Load(f, "wing"), nullptr);
    EXPECT_EQ(Prim(Seen().back().first, 0)->count, 15);
    EXPECT_TRUE(log.lines.empty()) << log.Joined();

    std::vector<uint8_t> notLegacy = WriteLegacy(f);
    // Changing one header byte makes the bytes unrecognised as a legacy file: the loader then
    // returns null and reports nothing to Record, unlike the placeholder cases.
    notLegacy[4] = 'X';
    size_t seen = Seen().size();
    EXPECT_EQ(LoadLegacyGAFMeshesFromMemory("hull", "x.gaf", notLegacy.data(), notLegacy.size(), sv.get(),
                                            meshfiletest::Record),
              nullptr);
    EXPECT_EQ(Seen().size(), seen);
}

// Each case corrupts one field of an otherwise valid file; the loader must refuse that object with
// an error line naming it and the file, then still return the placeholder.
TEST_F(GafLegacyTest, MalformedObjectsGiveThePlaceholderWithALogLine)
{
    struct Case {
        const char* what;
        void (*corrupt)(LegacyFile&);
    };
    const Case cases[] = {
        {"material index", [](LegacyFile& f) { f.objects[0].primitives[0].material = 3; }},
        {"index past vertices", [](LegacyFile& f) { f.objects[0].primitives[0].indices[1] = 3; }},
        {"data on another kind", [](LegacyFile& f) { f.objects[0].primitives[0].kind = 5; }},
        {"count beyond the bytes", [](LegacyFile& f) { f.objects[0].primitives[0].count = 1 << 29; }},
        {"face vertex", [](LegacyFile& f) {
             f.version = "GAF Test3";
             LegacyFace face;
             // Face vertex 9 with only three positions; below, a face material of -1.
             face.vertex = {0, 1, 9};
             f.objects[0].positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
             f.objects[0].texcoords = {0, 0, 0};
             f.objects[0].faces = {face};
         }},
        {"face material", [](LegacyFile& f) {
             f.version = "GAF Test3";
             LegacyFace face;
             face.vertex = {0, 1, 2};
             face.material = -1;
             f.objects[0].positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
             f.objects[0].texcoords = {0, 0, 0};
             f.objects[0].faces = {face};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.Clear();
        LegacyFile f;
        f.materials.resize(1);
        f.objects = {PrimitiveObject("hull", {Triangle(0, 1)})};
        c.corrupt(f);
        NQMesh* mesh = Load(f, "hull");
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(Prim(mesh, 0)->count, 15);  // the placeholder
        EXPECT_TRUE(log.Contains("Error: object 'hull' in mesh file test.gaf refused: ")) << log.Joined();
    }
    // Cut files: never a read past the bytes.
    LegacyFile f;
    f.materials.resize(2);
    f.objects = {PrimitiveObject("hull", {Triangle(0, 1), Triangle(1, 2)})};
    std::vector<uint8_t> whole = WriteLegacy(f);
    // Every prefix from 32 bytes up to one byte short of the whole file must give the placeholder,
    // never null.
    for (size_t size = 32; size < whole.size(); ++size) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(size));
        NQMesh* mesh = LoadLegacyGAFMeshesFromMemory("hull", "cut.gaf", cut.data(), cut.size(), sv.get(),
                                                     meshfiletest::Record);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(Prim(mesh, 0)->count, 15) << size;
    }
}

} // namespace
