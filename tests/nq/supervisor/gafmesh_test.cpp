// GAF mesh files: files written by gafwriter read back field by field, the
// writer's bytes checked by a small reader of the format written here from
// the format alone, the material and primitive rules, progressive bodies,
// and malformed files that must be refused with a log line.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "meshfiletest.h"
#include "nq/display/gimage.h"
#include "nq/supervisor/gafcursor.h"
#include "nq/supervisor/nqpmesh.h"
#include "nq/supervisor/supermat.h"

namespace {

using namespace gafwrite;
using meshfiletest::MeshFileTest;
using meshfiletest::Object;
using meshfiletest::Seen;
using meshfiletest::Triangles;

// ---------------------------------------------------------------------------
// A second reader of the format, independent of the engine's: enough to
// decode what the writer produced into names, tags and primitive fields.

struct Bytes {
    // The bytes being decoded, held by reference, so the vector must outlive the reader.
    const std::vector<uint8_t>& b;
    // Offset of the next read. Each reader below moves it past what it consumed.
    size_t at = 0;
    // Reads a little-endian 32-bit word. Each byte goes through vector::at, so a read past the end
    // throws std::out_of_range instead of reading beyond the buffer.
    uint32_t U32()
    {
        uint32_t v = uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
                     uint32_t(b.at(at + 3)) << 24;
        at += 4;
        return v;
    }
    // Takes the next little-endian word's bit pattern as a float. memcpy copies the bits without
    // an aliasing cast.
    float F32()
    {
        uint32_t u = U32();
        float f;
        memcpy(&f, &u, 4);
        return f;
    }
    // Four bytes taken as a chunk tag such as "FORM" or "PRI3".
    std::string Tag()
    {
        std::string t(b.begin() + long(at), b.begin() + long(at) + 4);
        at += 4;
        return t;
    }
    // Reads a NUL-terminated name stored in a fixed 32-byte field. The string stops at its first
    // NUL, but the cursor always moves 32 bytes.
    std::string Fixed()
    {
        std::string s(reinterpret_cast<const char*>(&b.at(at)));
        at += 32;
        return s;
    }
    // Reads a NUL-terminated name padded to an even length: the name, its NUL, and one more byte
    // when the name's length is even. "abcd" takes 4+1+1 = 6 bytes, "abcde" 5+1 = 6, and "" takes
    // 2.
    std::string Padded()
    {
        std::string s(reinterpret_cast<const char*>(&b.at(at)));
        at += s.size() + 1 + (s.size() % 2 == 0);
        return s;
    }
};

// One PRI* sub-chunk as decoded. It is value-initialised, so indexCount stays zero and the vectors
// stay empty for kinds that carry no arrays.
struct DecodedPrimitive {
    // The whole kind word. Only its low byte selects the layout decoded below.
    uint32_t kind;
    int32_t count, indexCount;
    std::vector<float> positions;
    std::vector<int32_t> indices;
    std::string material;
};

struct DecodedObject {
    std::string name;
    std::vector<std::string> tags;
    std::vector<DecodedPrimitive> prims;
    std::vector<std::string> nodes;  // "name integer property"
};

// Decodes a primitive body from a copy of the caller's cursor, so Decode's position does not move.
// The sub-chunk tag decides how the trailing material name is stored.
DecodedPrimitive DecodePrimitive(Bytes in, const std::string& tag)
{
    DecodedPrimitive p{};
    // The layout read here is a material flag word, the kind word and the vertex count, then
    // kind-specific data, then the material name when the flag is nonzero.
    uint32_t hasMaterial = in.U32();
    p.kind = in.U32();
    p.count = int32_t(in.U32());
    uint32_t kind = p.kind & 0xff;
    // A low byte of 6 or 7 (0x2007 has low byte 7) is a triangle array: an index count, four
    // presence words, then positions, normals, texture coordinates and indices in that order.
    if (kind == 6 || kind == 7) {
        p.indexCount = int32_t(in.U32());
        uint32_t pos = in.U32(), nor = in.U32(), mode = in.U32(), idx = in.U32();
        // Positions are three floats per vertex. They are kept only when their presence word is
        // nonzero.
        for (int i = 0; pos && i < p.count * 3; ++i)
            p.positions.push_back(in.F32());
        // Normals (12 bytes per vertex) and texture coordinates are skipped. Mode 0 has no
        // coordinates, mode 2 takes 16 bytes per vertex and any other nonzero mode 8, so 4
        // vertices in mode 2 skip 64 bytes.
        in.at += size_t(nor ? p.count * 12 : 0) + size_t(mode == 0 ? 0 : mode == 2 ? p.count * 16 : p.count * 8);
        for (int i = 0; idx && i < p.indexCount; ++i)
            p.indices.push_back(int32_t(in.U32()));
    } else {
        // Other kinds have a fixed body skipped by kind: 20 bytes for kind 1, 12 for kinds 4 and
        // 5, 8 for kinds 0, 2 and 3, and none above that.
        in.at += kind == 1 ? 20 : (kind == 4 || kind == 5) ? 12 : kind <= 3 ? 8 : 0;
    }
    // PRI3 stores its material name padded to an even length. Every other PRI tag uses the 32-byte
    // field.
    if (hasMaterial)
        p.material = tag == "PRI3" ? in.Padded() : in.Fixed();
    return p;
}

// Decodes a whole file into its objects, checking the FORM header on the way. Top-level chunks
// other than GOBJ and GOB2 are skipped by their size.
std::vector<DecodedObject> Decode(const std::vector<uint8_t>& file)
{
    Bytes in{file};
    EXPECT_EQ(in.Tag(), "FORM");
    // The FORM size counts everything after the tag and the size word, hence the file size less 8.
    EXPECT_EQ(in.U32(), file.size() - 8);
    EXPECT_EQ(in.Tag(), "GAF1");
    std::vector<DecodedObject> objects;
    while (in.at < file.size()) {
        std::string tag = in.Tag();
        // end is the chunk body's end. Each chunk is left at this offset, whatever was decoded
        // from it.
        size_t size = in.U32(), end = in.at + size;
        if (tag == "GOBJ" || tag == "GOB2") {
            DecodedObject o;
            // GOBJ holds its object name in the fixed 32-byte field, GOB2 as a padded name.
            o.name = tag == "GOBJ" ? in.Fixed() : in.Padded();
            while (in.at < end) {
                std::string sub = in.Tag();
                // The size is added to in.at in a second statement, so the position used is the
                // one after the size word.
                size_t subEnd = in.U32();
                subEnd += in.at;
                // Every sub-chunk tag is recorded in order, known or not, so a test can check
                // exactly which ones were written.
                o.tags.push_back(sub);
                // Any tag starting with PRI is a primitive. Its decoder gets its own cursor at the
                // body start.
                if (sub.rfind("PRI", 0) == 0)
                    o.prims.push_back(DecodePrimitive(Bytes{file, in.at}, sub));
                if (sub == "HIER" || sub == "HIE2") {
                    Bytes n{file, in.at};
                    // HIER holds a fixed 32-byte name and HIE2 a padded one. Then 28 bytes are
                    // passed over before the integer, and the rest of the sub-chunk is the
                    // property text.
                    std::string name = sub == "HIER" ? n.Fixed() : n.Padded();
                    n.at += 28;
                    int32_t integer = int32_t(n.U32());
                    std::string property(file.begin() + long(n.at), file.begin() + long(subEnd));
                    // c_str stops at the first NUL, so padding after the property drops out, and a
                    // node without a property reads as "tip 0 ".
                    o.nodes.push_back(name + " " + std::to_string(integer) + " " + property.c_str());
                }
                // Moves to the sub-chunk's recorded end instead of relying on what the decoders
                // consumed.
                in.at = subEnd;
            }
            objects.push_back(o);
        }
        in.at = end;
    }
    // Ending exactly on the file size shows that the chunk sizes add up to the bytes written.
    EXPECT_EQ(in.at, file.size());
    return objects;
}

// Builds the shared two-object fixture. alpha has one triangle primitive on material hull, in the
// fixed encoding. beta_object uses the padded encoding and has a PRI3 primitive with its own
// indices, a primitive without a material, and two nodes.
GafFile TwoObjectFile()
{
    GafFile f;
    GafMaterial m;
    m.name = "hull";
    m.colour = std::array<float, 4>{0.5f, 0.25f, 0.125f, 1};
    f.materials.push_back(m);
    GafObject a = Object("alpha", {Triangles(3, "hull")});
    GafPrimitive padded = Triangles(4, "hull", 10);
    // Written as PRI3 so its material name is padded. The six indices are two triangles over its 4
    // vertices, with 3 the highest index.
    padded.chunk = kPRI3;
    padded.indices = {3, 2, 1, 0, 1, 2};
    GafObject b = Object("beta_object", {padded, Triangles(5, nullptr, 20)});
    // kPadded makes beta_object a GOB2 with a padded name, which is how Decode and the truncation
    // test find it.
    b.encoding = kPadded;
    GafNode node;
    node.name = "mount";
    node.integer = 1;
    // Not unit length: the engine's reader returns it normalised, with z = 2 becoming 1.
    node.orientation = {0, 0, 2, 0};
    node.position = {1, 2, 3};
    node.property = "Effect=spark;Scale=2";
    b.nodes.push_back(node);
    // A node left with the default integer and no property, written as HIE2.
    GafNode plain;
    plain.name = "tip";
    plain.encoding = kPadded;
    b.nodes.push_back(plain);
    f.objects = {a, b};
    return f;
}

TEST(GafWriterTest, IndependentReaderSeesTheWrittenChunks)
{
    GafFile f = TwoObjectFile();
    // Alters a copy of the fixture to reach the reader's other branches: a kind word with 0x2000
    // set, mode 2 texture coordinates at four floats for each of 4 vertices, and the second
    // primitive moved to a PRIM chunk.
    f.objects[1].primitives[0].kindWord = 0x2007;
    f.objects[1].primitives[0].texcoordMode = 2;
    f.objects[1].primitives[0].texcoords.resize(16, 0.5f);
    f.objects[1].primitives[1].chunk = kPRIM;
    std::vector<DecodedObject> decoded = Decode(WriteGaf(f));
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[0].name, "alpha");
    EXPECT_EQ(decoded[1].name, "beta_object");
    // INFO comes first, then the nodes in the order added, then the primitives.
    EXPECT_EQ(decoded[1].tags, (std::vector<std::string>{"INFO", "HIER", "HIE2", "PRI3", "PRIM"}));
    EXPECT_EQ(decoded[1].nodes, (std::vector<std::string>{"mount 1 Effect=spark;Scale=2", "tip 0 "}));
    // Each decoded primitive is compared with the one written. A primitive without a material
    // decodes to an empty name.
    for (size_t o = 0; o < 2; ++o)
        for (size_t i = 0; i < decoded[o].prims.size(); ++i) {
            const GafPrimitive& want = f.objects[o].primitives[i];
            const DecodedPrimitive& got = decoded[o].prims[i];
            EXPECT_EQ(got.kind, want.kindWord);
            EXPECT_EQ(got.count, want.count);
            EXPECT_EQ(got.indexCount, int32_t(want.indices.size()));
            EXPECT_EQ(got.positions, want.positions);
            EXPECT_EQ(got.indices, want.indices);
            EXPECT_EQ(got.material, want.material.value_or(""));
        }
}

TEST(GafWriterTest, PaddedNamesTakeAnEvenNumberOfBytes)
{
    struct Case {
        const char* name;
        size_t bytes;
    };
    // Each name is followed by a marker word. Reading the marker back proves that ReadPaddedName
    // consumed exactly the padded length.
    for (const Case& c : {Case{"abcd", 6}, Case{"abcde", 6}, Case{"", 2}, Case{"a", 2}}) {
        ByteWriter w;
        w.PaddedName(c.name);
        w.U32(0x11223344);
        EXPECT_EQ(w.bytes.size(), c.bytes + 4) << c.name;
        GAFCursor cursor{w.bytes.data(), 0, w.bytes.size(), false};
        char buffer[8];
        // The return value is the number of bytes consumed, the same count the writer produced.
        EXPECT_EQ(ReadPaddedName(buffer, sizeof buffer, cursor), c.bytes);
        EXPECT_STREQ(buffer, c.name);
        EXPECT_EQ(cursor.U32(), 0x11223344u);
    }
    // Longer than the buffer: read to its NUL, the first characters kept.
    ByteWriter w;
    w.PaddedName("a_long_material_name");
    GAFCursor cursor{w.bytes.data(), 0, w.bytes.size(), false};
    char buffer[6];
    // 20 characters plus the NUL plus one pad byte makes 22 bytes consumed, though only 5
    // characters and a NUL fit the 6-byte buffer.
    EXPECT_EQ(ReadPaddedName(buffer, sizeof buffer, cursor), 22u);
    EXPECT_STREQ(buffer, "a_lon");
}

// ---------------------------------------------------------------------------
// The engine's reader

class GafMeshTest : public MeshFileTest {
protected:
    // Starts without a driver. The texture tests below use MeshFileTest directly and call
    // StartWithDriver.
    void SetUp() override
    {
        MeshFileTest::SetUp();
        StartWithoutDriver();
    }
    // Writes the file with the writer under test and loads it from memory as test.dfs, the name
    // the checked log lines quote. Record is the default callback, so Seen() lists every object
    // delivered.
    NQMesh* Load(const GafFile& f, const char* name, NQMeshLoadCallback callback = meshfiletest::Record)
    {
        std::vector<uint8_t> bytes = WriteGaf(f);
        return LoadNQMeshesFromMemory(name, "test.dfs", bytes.data(), bytes.size(), sv.get(), callback);
    }
    // Returns the i-th opaque primitive. at() throws instead of reading past m_opaque.
    static const NQPrimitive* Prim(const NQMesh* mesh, size_t i) { return mesh->m_opaque.at(i)->primitive; }
};

TEST_F(GafMeshTest, EveryObjectReachesTheCallbackAndTheRequestedOneIsReturned)
{
    NQMesh* mesh = Load(TwoObjectFile(), "beta_object");
    // Both objects reach the callback in file order, although only one was requested.
    ASSERT_EQ(Seen().size(), 2u);
    EXPECT_EQ(Seen()[0].second, "alpha");
    EXPECT_EQ(Seen()[1].second, "beta_object");
    // The returned mesh is the very object the callback saw for beta_object.
    EXPECT_EQ(mesh, Seen()[1].first);
    // Two objects of one name: the later one.
    GafFile twice = TwoObjectFile();
    twice.objects[0].name = "beta_object";
    NQMesh* later = Load(twice, "beta_object");
    // Seen() keeps the first load's two entries, so the second load adds entries 2 and 3.
    ASSERT_EQ(Seen().size(), 4u);
    EXPECT_EQ(later, Seen()[3].first);
}

TEST_F(GafMeshTest, ReadsBackWhatTheWriterWrote)
{
    GafFile f = TwoObjectFile();
    NQMesh* mesh = Load(f, "beta_object");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->m_radius, 1.0f);
    EXPECT_EQ(mesh->m_radiussquared, 1.0f);
    ASSERT_EQ(mesh->m_opaque.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const GafPrimitive& want = f.objects[1].primitives[i];
        const NQPrimitive* p = Prim(mesh, i);
        const NQTriangleArray& t = p->data.trianglearray;
        EXPECT_EQ(p->kind, want.kindWord);
        ASSERT_EQ(p->count, want.count);
        // Positions and normals hold three floats per vertex and texture coordinates two here.
        // Each must match the writer's array exactly.
        EXPECT_EQ(std::vector<float>(t.vertex, t.vertex + 3 * p->count), want.positions);
        EXPECT_EQ(std::vector<float>(t.normal, t.normal + 3 * p->count), want.normals);
        EXPECT_EQ(std::vector<float>(t.texcoord, t.texcoord + 2 * p->count), want.texcoords);
        ASSERT_EQ(t.numindices, int(want.indices.size()));
        for (int k = 0; k < t.numindices; ++k)
            EXPECT_EQ(t.index[k], want.indices[size_t(k)]);
    }
    // A named material is the registry's; without one a new unnamed one.
    ASSERT_NE(Prim(mesh, 0)->material, nullptr);
    EXPECT_STREQ(Prim(mesh, 0)->material->name, "hull");
    float linear[4];
    // The registry material's diffuse equals the file colour converted from sRGB to linear.
    SRGBToLinearColor(f.materials[0].colour->data(), linear);
    EXPECT_EQ(std::vector<float>(linear, linear + 4),
              std::vector<float>(Prim(mesh, 0)->material->diffuse, Prim(mesh, 0)->material->diffuse + 4));
    ASSERT_NE(Prim(mesh, 1)->material, nullptr);
    // The new unnamed material carries a null name pointer, not an empty string.
    EXPECT_EQ(Prim(mesh, 1)->material->name, nullptr);

    ASSERT_EQ(mesh->m_hierarchy.size(), 2u);
    const NQMeshNode* node = mesh->m_hierarchy[0];
    EXPECT_STREQ(node->name, "mount");
    EXPECT_EQ(node->integer, 1);
    EXPECT_EQ(node->position.x, 1.0f);
    EXPECT_EQ(node->position.z, 3.0f);
    EXPECT_EQ(node->orientation.z, 1.0f);  // normalised
    EXPECT_EQ(node->orientation.w, 0.0f);
    EXPECT_STREQ(node->property, "Effect=spark;Scale=2");
    EXPECT_STREQ(mesh->m_hierarchy[1]->name, "tip");
    // A node written without property text has a null property.
    EXPECT_EQ(mesh->m_hierarchy[1]->property, nullptr);
}

TEST_F(GafMeshTest, MaterialRules)
{
    // Each case writes one material, then checks the flags, specular power and diffuse colour the
    // loader derives from it.
    struct Case {
        const char* what;
        std::optional<std::array<float, 4>> colour, specular;
        std::optional<int32_t> flags;
        std::string diffuseTexture;
        uint32_t wantFlags;
        float wantShininess;
        std::array<float, 4> wantDiffuse;
    };
    const std::array<float, 4> half = {0.2f, 0.2f, 0.2f, 0.5f};
    // Translucent alpha 0.5 without flags gives flags 0x25, while explicit flags win (1 stays 1,
    // and 0x101 comes back as 1). With no colour the diffuse is {1, 0.6, 0, 1}. Power 40 with
    // black specular gives 0, and 300 with white gives 128. A texture turns the colour white but
    // keeps its alpha.
    const Case cases[] = {
        {"translucent", half, {}, {}, "", 0x25, 0, {0.2f, 0.2f, 0.2f, 0.5f}},
        {"translucent blended", half, {}, 1, "", 1, 0, {0.2f, 0.2f, 0.2f, 0.5f}},
        {"flag 0x101", {}, {}, 0x101, "", 1, 0, {1, 0.6f, 0, 1}},
        {"black specular", {}, std::array<float, 4>{0, 0, 0, 40}, {}, "", 0, 0, {1, 0.6f, 0, 1}},
        {"bright specular", {}, std::array<float, 4>{1, 1, 1, 300}, {}, "", 0, 128, {1, 0.6f, 0, 1}},
        {"texture after colour", half, {}, {}, "none.tga", 0x25, 0, {1, 1, 1, 0.5f}},
    };
    // The expected diffuse values are the file colours unconverted, and the test asserts linear
    // colour mode is off before relying on that.
    ASSERT_FALSE(GetLinearColourMode());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GafFile f;
        GafMaterial m;
        // The case description gives each material a distinct name, so no case meets a material
        // that an earlier case registered.
        m.name = std::string("m_") + c.what;
        m.colour = c.colour;
        m.specular = c.specular;
        m.flags = c.flags;
        m.diffuseTexture = c.diffuseTexture;
        f.materials.push_back(m);
        f.objects.push_back(Object("o", {Triangles(3, m.name.c_str())}));
        NQMesh* mesh = Load(f, "o");
        ASSERT_NE(mesh, nullptr);
        // When m_opaque is empty, the one primitive is taken from m_second instead.
        const NQMaterial* got = mesh->m_opaque.empty() ? mesh->m_second.at(0)->primitive->material
                                                       : Prim(mesh, 0)->material;
        EXPECT_EQ(got->flags, c.wantFlags);
        EXPECT_EQ(got->specularpower, c.wantShininess);
        EXPECT_EQ(std::vector<float>(got->diffuse, got->diffuse + 4),
                  std::vector<float>(c.wantDiffuse.begin(), c.wantDiffuse.end()));
    }
}

// Textures and programs are set by the first file that names them; colours
// and flags by every file.
TEST_F(MeshFileTest, ASecondFileChangesColoursAndFlagsButNotTextures)
{
    StartWithDriver();
    AddFile("textures/first.tga", meshfiletest::TinyTga());
    AddFile("textures/second.tga", meshfiletest::TinyTga());
    // Builds a one-object file whose object is named after its texture. Its material is always
    // "shared" and differs only in texture, red value and flags.
    auto file = [](const char* texture, float red, int32_t flags) {
        GafFile f;
        GafMaterial m;
        m.name = "shared";
        m.colour = std::array<float, 4>{red, 0, 0, 1};
        m.diffuseTexture = texture;
        m.flags = flags;
        f.materials.push_back(m);
        f.objects.push_back(Object(texture, {Triangles(3, "shared")}));
        return WriteGaf(f);
    };
    std::vector<uint8_t> a = file("first.tga", 0.5f, 0x10), b = file("second.tga", 0.25f, 0x12);
    NQMesh* first = LoadNQMeshesFromMemory("first.tga", "a.dfs", a.data(), a.size(), sv.get(), meshfiletest::Record);
    ASSERT_NE(first, nullptr);
    // Both files name the material "shared", so this is the instance the second load must reuse.
    NQMaterial* m = first->m_opaque.at(0)->primitive->material;
    ASSERT_NE(m->texturemap, nullptr);
    EXPECT_STREQ(m->texturemap->name, "textures/first.tga");
    EXPECT_EQ(m->diffuse[0], 1.0f);  // a texture makes the colour white
    LoadNQMeshesFromMemory("second.tga", "b.dfs", b.data(), b.size(), sv.get(), meshfiletest::Record);
    // The second load's object points at the same material instead of a new one.
    EXPECT_EQ(Seen()[1].first->m_opaque.at(0)->primitive->material, m);
    EXPECT_STREQ(m->texturemap->name, "textures/first.tga");
    // The flags follow the later file, so 0x10 became 0x12.
    EXPECT_EQ(m->flags, 0x12u);
}

TEST_F(MeshFileTest, TexturesAreFoundUnderTheirCandidateNames)
{
    StartWithDriver();
    AddFile("temp/rock.tga", meshfiletest::TinyTga());
    AddFile("pvrtextures/other.pvr", meshfiletest::TinyTga());
    // Asked for rock.png, the resolver finds the file under temp/ with a .tga extension, so
    // candidates vary both directory and extension.
    NQTexture* t = ResolveGAFTexture("rock.png", sv.get(), 0x101);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, "temp/rock.tga");
    sv->ReleaseTexture(t);
    // The last candidate is returned whether it loads or not.
    EXPECT_EQ(ResolveGAFTexture("missing.tga", sv.get(), 0x101), nullptr);
}

TEST_F(GafMeshTest, UnusedMaterialIsGoneAfterTheFile)
{
    GafFile f;
    GafMaterial m;
    m.name = "unused";
    f.materials.push_back(m);
    // Loaded with no object requested. The file holds only the material.
    Load(f, nullptr);
    // A material that no primitive used is gone from the registry once the load ends.
    EXPECT_EQ(sv->FindMaterial("unused"), nullptr);
}

TEST_F(GafMeshTest, TextureCoordinateModes)
{
    // Mode 0 writes no texture coordinates. Mode 2 writes four floats for each of the three
    // vertices.
    GafPrimitive none = Triangles(3, nullptr);
    none.texcoordMode = 0;
    GafPrimitive two = Triangles(3, nullptr);
    two.texcoordMode = 2;
    two.texcoords = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    GafFile f;
    f.objects.push_back(Object("o", {none, two}));
    NQMesh* mesh = Load(f, "o");
    ASSERT_NE(mesh, nullptr);
    const NQPrimitive* a = Prim(mesh, 0);
    EXPECT_EQ(a->kind, 6u);
    // Without texture coordinates the array still exists and is filled with zeros: six floats for
    // three vertices.
    EXPECT_EQ(std::vector<float>(a->data.trianglearray.texcoord, a->data.trianglearray.texcoord + 6),
              std::vector<float>(6, 0.0f));
    const NQPrimitive* b = Prim(mesh, 1);
    // Mode 2 shows in the loaded kind word as 0x2000 added to the triangle kind 6.
    EXPECT_EQ(b->kind, 0x2006u);
    EXPECT_EQ(std::vector<float>(b->data.trianglearray.texcoord, b->data.trianglearray.texcoord + 12),
              two.texcoords);
}

TEST_F(GafMeshTest, IndicesKeepTheirLow16Bits)
{
    GafPrimitive p = Triangles(5000, nullptr);
    // 70000 is 65536 + 4464, so only 4464 survives in 16 bits. With 5000 vertices that index is
    // still in range, so the primitive is not refused.
    p.indices = {70000, 5, 4999};
    GafFile f;
    f.objects.push_back(Object("o", {p}));
    NQMesh* mesh = Load(f, "o");
    ASSERT_NE(mesh, nullptr);
    const NQTriangleArray& t = Prim(mesh, 0)->data.trianglearray;
    ASSERT_EQ(t.numindices, 3);
    EXPECT_EQ(t.index[0], 4464);
    EXPECT_EQ(t.index[1], 5);
    EXPECT_EQ(t.index[2], 4999);
}

TEST_F(GafMeshTest, OtherKindsAndUnknownChunks)
{
    GafPrimitive points;
    // Kind 1 with a point size and no per-vertex arrays, written as PRIM.
    points.kindWord = 1;
    points.count = 7;
    points.pointSize = 2.5f;
    points.chunk = kPRIM;
    GafPrimitive strip;
    // Kind word 0x8002 names a material, "lines", that the file never defines.
    strip.kindWord = 0x8002;
    strip.count = 4;
    strip.material = "lines";
    GafFile f;
    // Unknown chunks at both file and object level must be skipped without losing either
    // primitive.
    f.unknownChunk = true;
    GafObject o = Object("o", {points, strip});
    o.unknownSubChunk = true;
    f.objects.push_back(o);
    NQMesh* mesh = Load(f, "o");
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->m_opaque.size(), 2u);
    EXPECT_EQ(Prim(mesh, 0)->count, 7);
    EXPECT_EQ(Prim(mesh, 0)->data.texturedpoint.defaultsize, 2.5f);
    // The point primitive comes back without a position array: the pointer is null.
    EXPECT_EQ(Prim(mesh, 0)->data.texturedpoint.position, nullptr);
    EXPECT_EQ(Prim(mesh, 1)->kind, 0x8002u);
    EXPECT_EQ(Prim(mesh, 1)->data.linearray.position, nullptr);
}

TEST_F(GafMeshTest, MissingObjectAndWrongFilesReportAndGiveNull)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(Load(TwoObjectFile(), "gamma"), nullptr);
    // Standard output gets the short message, while the log gets the longer error.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "LoadNQMeshes: Can't load 'gamma' in 'test.dfs'\n");
    EXPECT_TRUE(log.Contains("Error: Couldn't find gamma in file test.dfs.\n"));
    EXPECT_EQ(Seen().size(), 2u);  // the file's objects still arrive

    std::vector<uint8_t> notGaf = WriteGaf(TwoObjectFile());
    // Byte 8 is the first byte of the GAF1 form type, after the FORM tag and size, so the file no
    // longer reads as GAF.
    notGaf[8] = 'X';
    testing::internal::CaptureStdout();
    EXPECT_EQ(LoadNQMeshesFromMemory("alpha", "x.dfs", notGaf.data(), notGaf.size(), sv.get(), nullptr), nullptr);
    // The refused file's output is captured and discarded.
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    EXPECT_EQ(LoadNQMeshes("alpha", "nowhere.dfs", sv.get(), nullptr), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "LoadNQMeshes: Can't load 'alpha' in 'nowhere.dfs'\n");
    // A missing file gives only the stdout line, not the object-not-found error naming the file.
    EXPECT_FALSE(log.Contains("nowhere.dfs."));
}

// Corruptions of a valid file: the object they touch is refused with a log
// line, the other objects still load, nothing reads past the bytes.
TEST_F(GafMeshTest, MalformedObjectsAreRefused)
{
    struct Case {
        const char* what;
        void (*corrupt)(GafFile&);
        const char* logged;
    };
    // Every case corrupts beta_object's PRI3 primitive, which has 4 vertices and six indices.
    // Index 4 is one past vertex 3, and counts of 1 << 30 and 1 << 28 promise far more data than
    // the file holds.
    const Case cases[] = {
        {"index past the vertices", [](GafFile& f) { f.objects[1].primitives[0].indices[0] = 4; },
         "an index lies past its vertices"},
        {"negative vertex count", [](GafFile& f) { f.objects[1].primitives[0].count = -1; },
         "a primitive"},
        {"index count beyond the bytes",
         [](GafFile& f) { f.objects[1].primitives[0].indexCount = 1 << 30; }, "its indices are cut short"},
        {"vertex count beyond the bytes", [](GafFile& f) { f.objects[1].primitives[0].count = 1 << 28; },
         "cut short"},
        {"unbacked vertex count",
         [](GafFile& f) {
             // Clears every array and the indices, so a count of 1 << 30 has no bytes at all
             // behind it.
             GafPrimitive& p = f.objects[1].primitives[0];
             p.positions.clear();
             p.normals.clear();
             p.texcoordMode = 0;
             p.hasIndices = false;
             p.count = 1 << 30;
         },
         "not backed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so Contains sees only this case's lines.
        log.Clear();
        GafFile f = TwoObjectFile();
        c.corrupt(f);
        testing::internal::CaptureStdout();
        EXPECT_EQ(Load(f, "beta_object"), nullptr);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(log.Contains("Error: object 'beta_object' in mesh file test.dfs refused: ")) << log.Joined();
        EXPECT_TRUE(log.Contains(c.logged)) << log.Joined();
        // alpha still loaded and beta_object never reached the callback, so the last object seen
        // is alpha.
        EXPECT_EQ(Seen().back().second, "alpha");
    }
}

// The file cut at every length: nothing is read past the bytes. A cut on a
// sub-chunk boundary of beta_object keeps its complete sub-chunks (nothing
// before the cut is lost); a cut inside one of its sub-chunks refuses it.
TEST_F(GafMeshTest, TruncatedFilesKeepTheCompleteSubChunks)
{
    std::vector<uint8_t> whole = WriteGaf(TwoObjectFile());
    struct SubChunk {
        size_t end;
        std::string tag;
    };
    std::vector<SubChunk> beta;
    size_t betaBody = 0, betaEnd = 0;
    // Walks the top-level chunks from offset 12, past the FORM tag, size and form type, to find
    // beta_object's GOB2. It records where each of its sub-chunks ends.
    for (Bytes in{whole, 12}; in.at < whole.size();) {
        std::string tag = in.Tag();
        size_t end = in.U32();
        end += in.at;
        if (tag == "GOB2") {
            in.Padded();
            // betaBody is the first byte after the padded object name, where the sub-chunks begin.
            betaBody = in.at;
            betaEnd = end;
            while (in.at < end) {
                std::string sub = in.Tag();
                in.at += in.U32();
                beta.push_back({in.at, sub});
            }
        }
        in.at = end;
    }
    ASSERT_EQ(beta.size(), 5u);  // INFO, HIER, HIE2, PRI3, PRI2
    bool refusedOne = false, headerCut = false;
    for (size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        size_t complete = 0, prims = 0, nodes = 0;
        // A cut is on a boundary when it falls before beta_object's sub-chunks, at or past the
        // object's end, or exactly where one of its sub-chunks ends.
        bool onBoundary = size <= betaBody || size >= betaEnd;
        for (const SubChunk& sub : beta) {
            onBoundary |= sub.end == size;
            // Sub-chunks ending at or before the cut are complete. The PRI and HIE ones among them
            // are what the loaded mesh should hold.
            if (sub.end <= size) {
                ++complete;
                prims += sub.tag.rfind("PRI", 0) == 0;
                nodes += sub.tag.rfind("HIE", 0) == 0;
            }
        }
        // A copy of exactly `size` bytes, so a read past them is caught.
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(size));
        log.Clear();
        testing::internal::CaptureStdout();
        NQMesh* mesh = LoadNQMeshesFromMemory("beta_object", "cut.dfs", cut.data(), cut.size(), sv.get(),
                                              meshfiletest::Record);
        testing::internal::GetCapturedStdout();
        // At least one cut length must land inside the GOB2 header and be reported as such.
        headerCut |= log.Contains("mesh file cut.dfs ends inside a GOB2 chunk");
        // Cut inside a sub-chunk: the whole object is refused, not partly kept.
        if (!onBoundary) {
            EXPECT_EQ(mesh, nullptr);
            EXPECT_TRUE(log.Contains("Error: object 'beta_object' in mesh file cut.dfs refused: the file ends "
                                     "inside a sub-chunk.\n"))
                << log.Joined();
            EXPECT_FALSE(log.Contains("are kept")) << log.Joined();
            refusedOne = true;
            continue;
        }
        // No complete sub-chunk gives no mesh. This covers every cut up to beta_object's body.
        if (complete == 0) {
            EXPECT_EQ(mesh, nullptr);
            continue;
        }
        ASSERT_NE(mesh, nullptr);
        // A cut after the first PRI keeps one primitive, a cut after HIE2 keeps both nodes, and so
        // on.
        EXPECT_EQ(mesh->m_opaque.size(), prims);
        EXPECT_EQ(mesh->m_hierarchy.size(), nodes);
        EXPECT_EQ(mesh->m_radius, 1.0f);
        // A cut before the object's end still loads the complete part, with a warning.
        if (size < betaEnd) {
            EXPECT_TRUE(log.Contains("Warning: object 'beta_object' in mesh file cut.dfs runs past the end of the "
                                     "file"))
                << log.Joined();
        }
    }
    // Some cut length must have reached each of these two paths.
    EXPECT_TRUE(refusedOne);
    EXPECT_TRUE(headerCut);
}

// The loader parses a view of its file: a lent memory entry and a mapped
// disk file give the same meshes, and the meshes keep their arrays once
// the view is gone. A directory is no mesh file.
TEST_F(GafMeshTest, MeshesFromAMemoryEntryAndADiskFileAgreeAndOutliveTheView)
{
    const std::vector<uint8_t> bytes = WriteGaf(TwoObjectFile());
    // The same bytes are stored as a memory entry under gaf/ and as a real file on disk.
    AddFile("gaf/two.dfs", bytes);
    const std::string disk = box.root + "/two.dfs";
    FILE* out = fopen(disk.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
    // Renders the loaded beta_object as text: for each opaque primitive its count, vertex values
    // and indices, or "none" when the load fails. The text is built after LoadNQMeshes returns, so
    // it reads the mesh's arrays once the loader's view is gone.
    auto describe = [&](const char* file) {
        const NQMesh* mesh = LoadNQMeshes("beta_object", file, sv.get(), meshfiletest::Record);
        std::string text = mesh ? "" : "none";
        for (size_t i = 0; mesh && i < mesh->m_opaque.size(); ++i) {
            const NQTriangleArray& t = Prim(mesh, i)->data.trianglearray;
            text += "|" + std::to_string(Prim(mesh, i)->count);
            for (int v = 0; v < 3 * Prim(mesh, i)->count; ++v)
                text += " " + std::to_string(t.vertex[v]);
            for (int k = 0; k < t.numindices; ++k)
                text += " i" + std::to_string(t.index[k]);
        }
        return text;
    };
    const std::string fromMemory = describe("gaf/two.dfs");
    EXPECT_NE(fromMemory, "none");
    // The disk path must give the same text as the memory entry.
    EXPECT_EQ(describe(disk.c_str()), fromMemory);

    testing::internal::CaptureStdout();
    // Passing the root directory as the file name fails with an "is a directory" message on
    // stdout.
    EXPECT_EQ(LoadNQMeshes("alpha", box.root.c_str(), sv.get(), nullptr), nullptr);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("is a directory"), std::string::npos) << said;
}

TEST_F(GafMeshTest, TextureNamesStayInTheDataDirectory)
{
    // A name that climbs out with ../ gives no texture and an error naming it.
    EXPECT_EQ(ResolveGAFTexture("../../etc/passwd", sv.get(), 0x101), nullptr);
    EXPECT_TRUE(log.Contains("Error: texture name '../../etc/passwd' leaves the data directory.\n"));
}

// ---------------------------------------------------------------------------
// Progressive bodies

GafObject ProgressiveObject(std::vector<float> thresholds)
{
    // Triangles (0, 1, 2 + t) for t = 0 .. 1 + L over 4 + L vertices; level
    // i removes the last triangle left and points index 2 at vertex 3.
    const int levels = int(thresholds.size());
    // With L = 2 this makes six vertices and triangles (0,1,2), (0,1,3), (0,1,4) and (0,1,5), at
    // index offsets 0, 3, 6 and 9.
    GafPrimitive p = Triangles(4 + levels, "rock");
    p.indices.clear();
    for (int t = 0; t < 2 + levels; ++t)
        p.indices.insert(p.indices.end(), {0, 1, 2 + t});
    GafObject o = Object("rock", {p});
    GafProgressive pm;
    // A single material list entry, rock, matching the primitive's material.
    pm.materials = {"rock"};
    for (int level = 0; level < levels; ++level) {
        GafLevel l;
        l.threshold = thresholds[size_t(level)];
        GafChange c;
        c.splitVertex = level == 0 ? 2 : 3;
        // Each new triangle is listed with its index offset first. For L = 2, level 0 gives {9, 0,
        // 1, 5} and level 1 gives {6, 0, 1, 4}.
        c.triangles = {{3 * (1 + levels - level), 0, 1, 3 + levels - level}};
        c.fixes = {{2, 3}};
        l.changes.push_back(c);
        pm.levels.push_back(l);
    }
    o.progressive = pm;
    return o;
}

TEST_F(GafMeshTest, LevelThresholdsAreClampedAndNeverDecrease)
{
    GafFile f;
    // -3 is raised to 0, and 10, being below the 20 before it, is raised to 20.
    f.objects.push_back(ProgressiveObject({-3, 20, 10, 30}));
    std::vector<uint8_t> bytes = WriteGaf(f);
    NQPMesh* pm = ReadGAFProgressiveMesh("rock", bytes.data(), bytes.size(), sv.get());
    ASSERT_NE(pm, nullptr);
    ASSERT_EQ(pm->LevelCount(), 4);
    std::vector<float> got;
    for (PMeshLevel* level : *pm->m_levels)
        got.push_back(level->threshold);
    EXPECT_EQ(got, (std::vector<float>{0, 20, 20, 30}));
    EXPECT_EQ(pm->m_levels->array_size, 4);  // resized to its length
    // ReleaseMesh frees the progressive mesh read directly, outside Load.
    ReleaseMesh(pm);

    GafFile empty;
    // With no thresholds, a progressive body with zero levels still reads.
    empty.objects.push_back(ProgressiveObject({}));
    bytes = WriteGaf(empty);
    pm = ReadGAFProgressiveMesh("rock", bytes.data(), bytes.size(), sv.get());
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(pm->LevelCount(), 0);
    EXPECT_EQ(pm->m_levels->array_size, 0);
    ReleaseMesh(pm);
}

TEST_F(GafMeshTest, ProgressiveObjectBecomesAPlainMeshAtDetail1000)
{
    GafFile f;
    // Five levels give 9 vertices and 7 triangles over 21 indices.
    f.objects.push_back(ProgressiveObject({100, 500, 999, 1000, 2000}));
    // A node on the progressive object must carry over into the plain mesh.
    f.objects[0].nodes.push_back(GafNode{});
    f.objects[0].nodes[0].name = "hardpoint";
    NQMesh* mesh = Load(f, "rock");
    ASSERT_NE(mesh, nullptr);
    // The returned mesh is plain, not progressive.
    EXPECT_EQ(mesh->m_progressive, 0);
    ASSERT_EQ(mesh->m_opaque.size(), 1u);
    // 7 triangles at full detail; 1000 asks for level 3 (the first
    // threshold not below it), so three are gone.
    EXPECT_EQ(Prim(mesh, 0)->data.trianglearray.numindices, 12);
    // Three collapsed levels leave 9 - 3 = 6 vertices.
    EXPECT_EQ(Prim(mesh, 0)->count, 9 - 3);
    // The level fix moved index 2 from vertex 2 to vertex 3.
    EXPECT_EQ(Prim(mesh, 0)->data.trianglearray.index[2], 3);
    ASSERT_EQ(mesh->m_hierarchy.size(), 1u);
    EXPECT_STREQ(mesh->m_hierarchy[0]->name, "hardpoint");
    EXPECT_STREQ(Prim(mesh, 0)->material->name, "rock");
    ReleaseMesh(Seen()[0].first);
    Seen().clear();
    // The material outlives the progressive mesh only through the copy.
    EXPECT_EQ(sv->FindMaterial("rock"), nullptr);
}

// Corruptions of the two-level rock that must refuse it at load: with
// the ones the old check let through, the first collapse of the load (or a
// later split) ended the client on a fatal assertion, or an index named a
// vertex past the live count once some levels were collapsed.
TEST_F(GafMeshTest, LevelsThatDoNotFitThePrimitivesAreRefused)
{
    struct Case {
        const char* what;
        void (*corrupt)(GafProgressive&);
        const char* logged;
    };
    // Every fit failure shares this prefix. The PMSH parse failure is matched as a whole message.
    static const char* const kFit = "refused: its detail levels do not fit its primitives: ";
    // Each case alters the L = 2 rock: 6 vertices, 12 indices and one primitive, with level 0
    // removing the triangle at offset 9 and level 1 the one at offset 6. Offsets 400 and 60,
    // vertices 4000 and 70000, and 40 triangles (120 indices) all exceed that.
    const Case cases[] = {
        {"missing triangle array", [](GafProgressive& p) { p.levels[1].changes[0].triangleArray = 1; },
         "a change names a missing triangle array in level 1"},
        {"fix past the indices", [](GafProgressive& p) { p.levels[1].changes[0].fixes[0].at(0) = 400; },
         "an index fix is out of range in level 1"},
        {"fix vertex past the vertices", [](GafProgressive& p) { p.levels[1].changes[0].fixes[0].at(1) = 4000; },
         "an index fix names a vertex past the live vertices in level 1"},
        {"triangle past the indices", [](GafProgressive& p) { p.levels[1].changes[0].triangles[0].at(0) = 60; },
         "a new triangle lies outside the index array in level 1"},
        {"too many triangles",
         [](GafProgressive& p) { p.levels[1].changes[0].triangles.resize(40, p.levels[1].changes[0].triangles[0]); },
         "a level removes more indices than there are in level 1"},
        {"split vertex past the vertices", [](GafProgressive& p) { p.levels[1].changes[0].splitVertex = 70000; },
         "a split vertex lies past the live vertices in level 1"},
        // Vertex 5 exists at full detail, but two collapses leave four.
        {"fix vertex past the live vertices", [](GafProgressive& p) { p.levels[1].changes[0].fixes[0].at(1) = 5; },
         "an index fix names a vertex past the live vertices in level 1"},
        {"split vertex past the live vertices", [](GafProgressive& p) { p.levels[1].changes[0].splitVertex = 5; },
         "a split vertex lies past the live vertices in level 1"},
        {"triangle kept that names the removed vertex",
         [](GafProgressive& p) { p.levels[1].changes[0].triangles.clear(); },
         "an index left live names a vertex past the live vertices in level 1"},
        {"split that does not undo its collapse", [](GafProgressive& p) { p.levels[1].changes[0].splitVertex = 2; },
         "splitting does not give back the indices its collapse changed in level 1"},
        // Two changes of one level on one primitive: the split adds the
        // first change's triangle before the second's, past the live end.
        {"two changes on one primitive split out of order",
         [](GafProgressive& p) {
             GafChange both = p.levels[1].changes[0];
             p.levels[0].changes.push_back(both);
             p.levels.pop_back();
         },
         "a new triangle lies outside the index array in level 0"},
        // One primitive bound to two entries: the second entry's fix lies in
        // the triangle the first entry's change removes.
        {"material named twice",
         [](GafProgressive& p) {
             p.materials.push_back(p.materials[0]);
             GafChange c;
             c.triangleArray = 1;
             c.splitVertex = 1;
             c.fixes = {{10, 3}};
             p.levels[0].changes.push_back(c);
         },
         "two entries of its material list name one material"},
        {"triangle array with its high bit set",
         [](GafProgressive& p) { p.levels[1].changes[0].triangleArray = 0x80000000u; },
         "refused: its PMSH is malformed: a TRIC names a triangle array past 2^31"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.Clear();
        GafFile f;
        f.objects.push_back(ProgressiveObject({1, 2}));
        // Each case changes only the progressive body. The primitives stay as written.
        c.corrupt(*f.objects[0].progressive);
        testing::internal::CaptureStdout();
        EXPECT_EQ(Load(f, "rock"), nullptr);
        testing::internal::GetCapturedStdout();
        // Entries beginning with "refused" are whole messages and the rest get the fit prefix. 7
        // is the length of "refused".
        const std::string logged = strncmp(c.logged, "refused", 7) == 0 ? c.logged : kFit + std::string(c.logged);
        EXPECT_TRUE(log.Contains(logged)) << log.Joined();
    }
    // The rock itself loads, collapsed twice.
    log.Clear();
    GafFile f;
    f.objects.push_back(ProgressiveObject({1, 2}));
    testing::internal::CaptureStdout();
    NQMesh* mesh = Load(f, "rock");
    testing::internal::GetCapturedStdout();
    ASSERT_NE(mesh, nullptr);
    // Thresholds 1 and 2 lie below the 999 that Load collapsed in the previous test. Both levels
    // go, leaving 4 - 2 = 2 triangles, or 6 indices.
    EXPECT_EQ(Prim(mesh, 0)->data.trianglearray.numindices, 6);
    // The clean file logs no error, so each case above fails only through its corruption.
    EXPECT_FALSE(log.Contains("Error")) << log.Joined();
}

} // namespace
