// Mesh-file writers (see gafwrite.h for the layouts).
#include "gafwriter/gafwrite.h"

#include <cmath>
#include <cstring>

namespace gafwrite {

// ---------------------------------------------------------------------------
// Bytes

void ByteWriter::U32(uint32_t v)
{
    // Writes the low byte first whatever the host byte order: 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(v >> (8 * i)));
}

void ByteWriter::F32(float v)
{
    // memcpy copies the float's bit pattern without breaking aliasing rules. The pattern is then
    // written as a little-endian word.
    uint32_t u;
    std::memcpy(&u, &v, 4);
    U32(u);
}

void ByteWriter::F64(double v)
{
    uint64_t u;
    std::memcpy(&u, &v, 8);
    // Low word first, then high, so the eight bytes come out little-endian as a whole.
    U32(uint32_t(u));
    U32(uint32_t(u >> 32));
}

void ByteWriter::Tag(const char* tag)
{
    // Exactly four bytes with no NUL, so `tag` must hold at least four characters.
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(tag[i]));
}

void ByteWriter::FixedName(const std::string& name, size_t width)
{
    // Keeping at most width − 1 characters guarantees a NUL in the field. A 40-character name in
    // 32 bytes keeps 31.
    size_t kept = std::min(name.size(), width - 1);
    for (size_t i = 0; i < width; ++i)
        bytes.push_back(i < kept ? uint8_t(name[i]) : 0);
}

void ByteWriter::PaddedName(const std::string& name)
{
    Text(name);
    // Name plus NUL is size + 1 bytes. The pad makes the total even: "ship" takes 4 + 1 + 1 = 6,
    // and "station" takes 8 with no pad.
    if (name.size() % 2 == 0)
        bytes.push_back(0);
}

void ByteWriter::Text(const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}

void ByteWriter::Begin(const char* tag)
{
    Tag(tag);
    // Records where the size field starts and writes a zero there for End to fill. The stack lets
    // chunks nest.
    open_.push_back(bytes.size());
    U32(0);
}

// Closes the innermost open chunk. Each End must match an earlier Begin.
void ByteWriter::End()
{
    size_t at = open_.back();
    open_.pop_back();
    // The size counts the bytes after the size field only, leaving out the tag and the field
    // itself. A COLR chunk with four floats gets size 16.
    uint32_t size = uint32_t(bytes.size() - at - 4);
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(size >> (8 * i));
}

namespace {

void Name(ByteWriter& out, const std::string& name, NameEncoding encoding)
{
    if (encoding == kFixed)
        out.FixedName(name);
    else
        out.PaddedName(name);
}

void Floats(ByteWriter& out, const std::vector<float>& values)
{
    for (float v : values)
        out.F32(v);
}

void Colour(ByteWriter& out, const char* tag, const std::optional<std::array<float, 4>>& colour)
{
    // An unset colour writes no chunk at all. A set one writes 16 bytes.
    if (!colour)
        return;
    out.Begin(tag);
    for (float v : *colour)
        out.F32(v);
    out.End();
}

void TextChunk(ByteWriter& out, const char* tag, const std::string& text)
{
    // An empty string writes no chunk, so an empty text chunk cannot be produced.
    if (text.empty())
        return;
    out.Begin(tag);
    out.Text(text);
    out.End();
}

void WriteMaterial(ByteWriter& out, const GafMaterial& m)
{
    out.Begin(m.encoding == kFixed ? "MAT1" : "MAT2");
    Name(out, m.name, m.encoding);
    Colour(out, "COLR", m.colour);
    Colour(out, "AMBI", m.ambient);
    Colour(out, "SPEC", m.specular);
    TextChunk(out, "DIFF", m.diffuseTexture);
    TextChunk(out, "BUMP", m.bumpTexture);
    TextChunk(out, "REFL", m.reflectionTexture);
    // The texture text is only written inside ILUM, so it is dropped when illumination is unset.
    if (m.illumination) {
        out.Begin("ILUM");
        out.F32(*m.illumination);
        if (!m.illuminationTexture.empty())
            out.Text(m.illuminationTexture);
        out.End();
    }
    TextChunk(out, "SHAD", m.shader);
    if (m.flags) {
        out.Begin("FLAG");
        out.I32(*m.flags);
        out.End();
    }
    out.End();
}

void WriteNode(ByteWriter& out, const GafNode& n)
{
    out.Begin(n.encoding == kFixed ? "HIER" : "HIE2");
    Name(out, n.name, n.encoding);
    for (float v : n.position)
        out.F32(v);
    for (float v : n.orientation)
        out.F32(v);
    out.I32(n.integer);
    if (n.property)
        out.Text(*n.property);
    out.End();
}

void WriteLevel(ByteWriter& out, const GafLevel& level)
{
    out.Begin("ECOL");
    // The count covers changes and skipped sub-chunks together: one change plus one unknown gives
    // 2.
    out.I32(int32_t(level.changes.size()) + level.unknownSubChunks);
    out.F32(level.threshold);
    for (int i = 0; i < level.unknownSubChunks; ++i) {
        out.Begin("XTRA");
        out.U32(0xdeadbeef);
        out.End();
    }
    for (const GafChange& c : level.changes) {
        // Per change: triangle array, split vertex, triangle count, four ints per triangle, fix
        // count, two ints per fix. An asteroid change with two triangles and one fix gives 56
        // bytes of payload.
        out.Begin("TRIC");
        out.U32(c.triangleArray);
        out.I32(c.splitVertex);
        out.I32(int32_t(c.triangles.size()));
        for (const auto& t : c.triangles)
            for (int32_t v : t)
                out.I32(v);
        out.I32(int32_t(c.fixes.size()));
        for (const auto& f : c.fixes)
            for (int32_t v : f)
                out.I32(v);
        out.End();
    }
    out.End();
}

void WriteProgressive(ByteWriter& out, const GafProgressive& p)
{
    out.Begin(p.encoding == kFixed ? "PMSH" : "PMH2");
    // The material names use the progressive's own encoding. The levels follow with no count of
    // their own.
    out.I32(int32_t(p.materials.size()));
    for (const std::string& name : p.materials)
        Name(out, name, p.encoding);
    for (const GafLevel& level : p.levels)
        WriteLevel(out, level);
    out.End();
}

} // namespace

void WriteGafPrimitive(ByteWriter& out, const GafPrimitive& p)
{
    static const char* const kTags[] = {"PRIM", "PRI2", "PRI3"};
    // The enum's values 0 to 2 index this table directly.
    out.Begin(kTags[p.chunk]);
    // The first word tells whether a material name follows at the end of the chunk.
    out.U32(p.material ? 1 : 0);
    out.U32(p.kindWord);
    out.I32(p.count);
    uint32_t kind = p.kindWord & 0xff;
    // Kinds 0, 2 and 3 add two zero words; kind 1 adds the point size and four zeros; kinds 4 and
    // 5 add three zeros. Any other kind outside 6 and 7 adds nothing.
    if (kind == 0 || kind == 2 || kind == 3) {
        out.U32(0);
        out.U32(0);
    } else if (kind == 1) {
        out.F32(p.pointSize);
        for (int i = 0; i < 4; ++i)
            out.U32(0);
    } else if (kind == 4 || kind == 5) {
        for (int i = 0; i < 3; ++i)
            out.U32(0);
    } else if (kind == 6 || kind == 7) {
        // `indexCount`, when set, replaces the real list size, so the count can differ from the
        // indices written.
        out.I32(p.indexCount ? *p.indexCount : int32_t(p.indices.size()));
        // Each flag is 0 for an empty array, and an empty array writes no floats.
        out.U32(p.positions.empty() ? 0 : 1);
        out.U32(p.normals.empty() ? 0 : 1);
        out.U32(p.texcoordMode);
        out.U32(p.hasIndices ? 1 : 0);
        Floats(out, p.positions);
        Floats(out, p.normals);
        // Arrays are written exactly as given, so with mode 2 the caller must supply four floats
        // per vertex.
        if (p.texcoordMode != 0)
            Floats(out, p.texcoords);
        // With hasIndices false the flag is 0 and no list follows, although the count word still
        // comes from indices or indexCount.
        if (p.hasIndices)
            for (int32_t i : p.indices)
                out.I32(i);
    }
    if (p.material)
        Name(out, *p.material, p.chunk == kPRI3 ? kPadded : kFixed);
    // One trailing word per vertex. A count of zero or less writes none.
    if (p.chunk == kPRIM)
        for (int i = 0; i < p.count; ++i)
            out.U32(0xffffffffu);
    out.End();
}

void WriteGafObject(ByteWriter& out, const GafObject& o)
{
    // Sub-chunk order: name, optional skipped chunk, INFO, progressive list, nodes, primitives.
    out.Begin(o.encoding == kFixed ? "GOBJ" : "GOB2");
    Name(out, o.name, o.encoding);
    if (o.unknownSubChunk) {
        out.Begin("NOTE");
        out.Text("skipped");
        out.End();
    }
    if (o.info) {
        out.Begin("INFO");
        out.F32((*o.info)[0]);
        out.F32((*o.info)[1]);
        out.End();
    }
    if (o.progressive)
        WriteProgressive(out, *o.progressive);
    for (const GafNode& n : o.nodes)
        WriteNode(out, n);
    for (const GafPrimitive& p : o.primitives)
        WriteGafPrimitive(out, p);
    out.End();
}

std::vector<uint8_t> WriteGaf(const GafFile& file)
{
    ByteWriter out;
    out.Begin("FORM");
    // The type tag is written after Begin, so the FORM size counts "GAF1" as well as every chunk.
    out.Tag("GAF1");
    if (file.unknownChunk) {
        out.Begin("DATE");
        out.U32(20240101);
        out.End();
    }
    for (const GafMaterial& m : file.materials)
        WriteMaterial(out, m);
    for (const GafObject& o : file.objects)
        WriteGafObject(out, o);
    out.End();
    return out.bytes;
}

// ---------------------------------------------------------------------------
// Legacy files

namespace {

bool HasIndex(const std::string& version)
{
    // Only these two versions have the object index and primitive lists. Test2 and Test3 use
    // vertex and face lists.
    return version == "GAF Test4" || version == "GAF Test4b";
}

void WriteLegacyMaterial(ByteWriter& out, const LegacyMaterial& m, const std::string& version)
{
    // A Test2 material is only its 32-byte name.
    if (version == "GAF Test2") {
        out.FixedName(m.name);
        return;
    }
    for (float v : m.rgb)
        out.F32(v);
    out.F32(m.transparency);
    out.F32(m.illumination);
    // Test4b records are 20 bytes of floats plus 64 + 64 + 32 bytes: 180 in all. Other versions
    // write 20 + 32 = 52.
    if (version == "GAF Test4b") {
        out.FixedName(m.baseTexture, 64);
        out.FixedName(m.illuminationTexture, 64);
        for (int i = 0; i < 32; ++i)
            out.U8(0);
    } else {
        out.FixedName(m.baseTexture, 32);
    }
}

void WriteKeys(ByteWriter& out, const std::vector<int32_t>& kinds)
{
    for (int32_t kind : kinds) {
        // A zero kind would end the list early, so kind 0 entries are skipped.
        if (kind == 0)
            continue;
        out.I32(kind);
        out.I32(0);
        out.I32(0);
        // Each key is three ints, then 12 zero bytes for kind 1, 16 for kind 2, or none for other
        // kinds.
        int extra = kind == 1 ? 12 : kind == 2 ? 16 : 0;
        for (int i = 0; i < extra; ++i)
            out.U8(0);
    }
    out.I32(0);
}

void WriteLegacyPrimitive(ByteWriter& out, const LegacyPrimitive& p)
{
    // By default each flag says whether its array is non-empty. `flags` can override them, and the
    // written flags alone decide which arrays follow.
    std::array<int32_t, 4> flags = {!p.positions.empty(), !p.normals.empty(), !p.texcoords.empty(),
                                    !p.indices.empty()};
    if (p.flags)
        flags = *p.flags;
    out.I32(p.material);
    out.I32(p.kind);
    out.I32(p.count);
    out.I32(int32_t(p.indices.size()));
    for (int32_t f : flags)
        out.I32(f);
    // Only kind 6 writes arrays; other kinds are header words only.
    if (p.kind != 6)
        return;
    if (flags[0])
        Floats(out, p.positions);
    if (flags[1])
        Floats(out, p.normals);
    if (flags[2])
        Floats(out, p.texcoords);
    if (flags[3])
        for (int32_t i : p.indices)
            out.I32(i);
}

void WriteLegacyObject(ByteWriter& out, const LegacyObject& o, const std::string& version)
{
    // A non-zero markerBefore writes one extra int ahead of the object's marker 1.
    if (o.markerBefore)
        out.I32(o.markerBefore);
    out.I32(1);
    out.FixedName(o.name);
    out.FixedName("");
    for (int i = 0; i < 10; ++i)
        out.F32(0);
    WriteKeys(out, o.keyKinds);
    if (HasIndex(version)) {
        for (const LegacyPrimitive& p : o.primitives)
            WriteLegacyPrimitive(out, p);
        // Eight closing ints, the second of them −1.
        for (int i = 0; i < 8; ++i)
            out.I32(i == 1 ? -1 : 0);
        return;
    }
    out.U32(uint32_t(o.positions.size() / 3));
    Floats(out, o.positions);
    out.U32(uint32_t(o.texcoords.size() / 3));
    // With no texture coordinates the face count and faces are left out entirely.
    if (o.texcoords.empty())
        return;
    Floats(out, o.texcoords);
    out.U32(uint32_t(o.faces.size()));
    for (const LegacyFace& f : o.faces) {
        for (int32_t v : f.vertex)
            out.I32(v);
        for (int32_t t : f.texcoord)
            out.I32(t);
        out.I32(f.material);
        for (double n : f.normals)
            out.F64(n);
        out.U32(0);
    }
}

} // namespace

std::vector<uint8_t> WriteLegacy(const LegacyFile& file)
{
    ByteWriter out;
    out.FixedName(file.version);
    size_t indexAt = 0;
    if (HasIndex(file.version)) {
        // The entry count includes extra entries. Each entry is a 32-byte name and a 4-byte
        // offset, written as 0 and patched once the objects are placed.
        out.I32(int32_t(file.objects.size() + file.extraIndex.size()));
        indexAt = out.bytes.size();
        for (const LegacyObject& o : file.objects) {
            out.FixedName(o.name);
            out.I32(0);
        }
        for (const auto& extra : file.extraIndex) {
            out.FixedName(extra.first);
            out.I32(0);
        }
    }
    out.U32(uint32_t(file.materials.size()));
    for (const LegacyMaterial& m : file.materials)
        WriteLegacyMaterial(out, m, file.version);
    std::vector<uint32_t> offsets;
    for (const LegacyObject& o : file.objects) {
        // The index points at the object's marker 1.
        offsets.push_back(uint32_t(out.bytes.size() + (o.markerBefore ? 4 : 0)));
        WriteLegacyObject(out, o, file.version);
    }
    auto patch = [&](size_t entry, uint32_t offset) {
        // Each entry is 36 bytes and its offset word follows the 32-byte name: entry 1's offset
        // sits at indexAt + 68.
        size_t at = indexAt + entry * 36 + 32;
        for (int i = 0; i < 4; ++i)
            out.bytes[at + i] = uint8_t(offset >> (8 * i));
    };
    if (HasIndex(file.version)) {
        for (size_t i = 0; i < offsets.size(); ++i)
            patch(i, offsets[i]);
        for (size_t i = 0; i < file.extraIndex.size(); ++i)
            patch(offsets.size() + i, offsets.at(size_t(file.extraIndex[i].second)));
    }
    return out.bytes;
}

}  // namespace gafwrite
