// The sample meshes of the data directory, the large benchmark file and the
// fuzz seeds, all described with the writer's records. Geometry is computed
// here, so the same bytes come out on every run.
//
// The asteroid's progressive levels are built by refinement: starting from
// an octahedron, each step puts a new vertex v (always the last) inside a
// triangle (a, b, c) at index position p: p becomes (a, b, v) and two new
// triangles (b, c, v), (c, a, v) go to the end of the index list. Undoing
// it is one change record: index fix {p + 2, c}, split vertex v, and the
// two new triangles at their positions. Level 0 undoes the last step.
#include <cmath>
#include <cstdio>

#include "gafwriter/gafwrite.h"

namespace gafwrite {

namespace {

struct Shape {
    std::vector<float> positions;
    std::vector<int32_t> indices;
};

// Scales a 3-vector to unit length in place. A zero vector is left as it is, so a vertex that no
// triangle uses keeps a zero normal instead of dividing by zero.
void Normalise(float* v)
{
    float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0)
        for (int i = 0; i < 3; ++i)
            v[i] /= l;
}

// Per-vertex normals (sum of face normals) and spherical texture mapping.
GafPrimitive TrianglePrimitive(const Shape& s, const std::string& material)
{
    // The kind word 6 selects the full array layout in WriteGafPrimitive. `count` is the vertex
    // count, three floats per vertex.
    GafPrimitive p;
    p.kindWord = 6;
    p.count = int32_t(s.positions.size() / 3);
    p.positions = s.positions;
    p.indices = s.indices;
    // Normals start at zero, one slot per position, so that each face can add its normal to its
    // three corners.
    p.normals.assign(s.positions.size(), 0.0f);
    // The condition `t + 2 < size` ignores a trailing partial triangle.
    for (size_t t = 0; t + 2 < s.indices.size(); t += 3) {
        const float* a = &s.positions[3 * size_t(s.indices[t])];
        const float* b = &s.positions[3 * size_t(s.indices[t + 1])];
        const float* c = &s.positions[3 * size_t(s.indices[t + 2])];
        float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // The cross product u × v is left unnormalised, so larger faces weigh more in the sum at a
        // vertex. For a = (0,0,0), b = (1,0,0), c = (0,1,0): u = (1,0,0), v = (0,1,0), n =
        // (0,0,1).
        float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j)
                p.normals[3 * size_t(s.indices[t + size_t(k)]) + size_t(j)] += n[j];
    }
    // Normalisation waits until every face has been added. Doing it per face would give every face
    // the same weight.
    for (size_t i = 0; i < p.normals.size(); i += 3)
        Normalise(&p.normals[i]);
    // Texture coordinates come from the direction of each vertex from the origin, two floats per
    // vertex. This matches the default texcoordMode of 1 (one set).
    for (size_t i = 0; i < s.positions.size(); i += 3) {
        float d[3] = {s.positions[i], s.positions[i + 1], s.positions[i + 2]};
        Normalise(d);
        // atan2(x, z) lies in [-π, π]. Dividing by 2π and adding 0.5 gives u in [0, 1]. For
        // example, d = (0,0,1) gives u = 0.5.
        p.texcoords.push_back(0.5f + std::atan2(d[0], d[2]) / 6.2831855f);
        // The clamp keeps asin defined when rounding pushes d[1] just past ±1. d[1] = 1 gives v =
        // 0 and d[1] = -1 gives v = 1.
        p.texcoords.push_back(0.5f - std::asin(std::fmax(-1.0f, std::fmin(1.0f, d[1]))) / 3.1415927f);
    }
    p.material = material;
    return p;
}

// Returns the largest distance of any vertex from the origin. It compares squared lengths and
// takes a single square root at the end. An empty list gives 0.
float Radius(const std::vector<float>& positions)
{
    float r2 = 0;
    for (size_t i = 0; i + 2 < positions.size(); i += 3)
        r2 = std::fmax(r2, positions[i] * positions[i] + positions[i + 1] * positions[i + 1] +
                               positions[i + 2] * positions[i + 2]);
    return std::sqrt(r2);
}

// Returns the pair stored in the INFO chunk: radius and squared radius. For example, r = 2 gives
// {2, 4}.
std::array<float, 2> Info(const std::vector<float>& positions)
{
    float r = Radius(positions);
    return {r, r * r};
}

// A solid of revolution around z: `profile` holds (radius, z) pairs from the
// nose back, `segments` around.
Shape Lathe(const std::vector<std::array<float, 2>>& profile, int segments)
{
    Shape s;
    int rings = int(profile.size());
    // Ring r holds vertices r·segments to r·segments + segments − 1, each at angle 2πk/segments
    // around z.
    for (int r = 0; r < rings; ++r)
        for (int k = 0; k < segments; ++k) {
            float a = 6.2831855f * float(k) / float(segments);
            s.positions.insert(s.positions.end(),
                               {profile[size_t(r)][0] * std::cos(a), profile[size_t(r)][0] * std::sin(a),
                                profile[size_t(r)][1]});
        }
    // Each quad between ring r and ring r+1 becomes two triangles. A lathe therefore has
    // rings·segments vertices and 2·segments·(rings − 1) triangles. No cap triangles close the
    // ends.
    for (int r = 0; r + 1 < rings; ++r)
        for (int k = 0; k < segments; ++k) {
            // The modulo joins the last segment back to the first. With segments = 4, r = 0 and k
            // = 3: a = 3, b = 0, c = 7, d = 4, giving triangles (3,7,0) and (0,7,4).
            int a = r * segments + k, b = r * segments + (k + 1) % segments;
            int c = a + segments, d = b + segments;
            s.indices.insert(s.indices.end(), {a, c, b, b, c, d});
        }
    return s;
}

// Takes the shape by value and returns the scaled copy, so the caller's shape is not changed.
Shape Scaled(Shape s, float x, float y, float z)
{
    for (size_t i = 0; i < s.positions.size(); i += 3) {
        s.positions[i] *= x;
        s.positions[i + 1] *= y;
        s.positions[i + 2] *= z;
    }
    return s;
}

// Builds a MAT2 material with a padded name. Because `illumination` is assigned to an optional,
// even the default 0 leaves it set, so every painted material gets an ILUM chunk.
GafMaterial Painted(const std::string& name, std::array<float, 4> colour, float illumination = 0)
{
    GafMaterial m;
    m.name = name;
    m.encoding = kPadded;
    m.colour = colour;
    m.specular = std::array<float, 4>{0.5f, 0.5f, 0.5f, 40};
    m.illumination = illumination;
    return m;
}

// Builds a GOB2 object with an INFO chunk computed from the shape and a single PRI3 triangle
// primitive. PRI3 writes the material name padded.
GafObject Object(const std::string& name, const Shape& s, const std::string& material)
{
    GafObject o;
    o.name = name;
    o.encoding = kPadded;
    o.info = Info(s.positions);
    o.primitives.push_back(TrianglePrimitive(s, material));
    o.primitives.back().chunk = kPRI3;
    return o;
}

// Builds a HIE2 node. A null property leaves the optional empty, so no text follows the integer.
GafNode Node(const std::string& name, std::array<float, 3> position, int integer, const char* property = nullptr)
{
    GafNode n;
    n.name = name;
    n.encoding = kPadded;
    n.position = position;
    n.integer = integer;
    if (property)
        n.property = property;
    return n;
}

// The hull at three details: more segments for the full one.
Shape Hull(int segments)
{
    // Five profile rings from z = 6 down to z = −4.5, stretched 1.4 in x and squashed to 0.6 in y.
    return Scaled(Lathe({{0.05f, 6}, {0.9f, 3}, {1.3f, 0}, {1.2f, -3}, {0.6f, -4.5f}}, segments), 1.4f, 0.6f, 1);
}

std::vector<uint8_t> ShipFile(const std::string& name, int segments, bool withNodes)
{
    GafFile f;
    f.materials.push_back(Painted("ship_hull", {0.55f, 0.58f, 0.62f, 1}));
    f.materials.push_back(Painted("ship_engine", {0.3f, 0.6f, 1.0f, 1}, 1.0f));
    GafObject o = Object(name, Hull(segments), "ship_hull");
    // The engine cone uses half the hull's segments, rounded down by integer division.
    Shape engine = Lathe({{0.5f, -4.4f}, {0.45f, -4.8f}, {0.05f, -4.9f}}, segments / 2);
    o.primitives.push_back(TrianglePrimitive(engine, "ship_engine"));
    o.primitives.back().chunk = kPRI3;
    if (withNodes) {
        // Hardpoints a ship reads from the hierarchy: the exhaust point
        // and two gun mounts that its definition's "ActivePorts" may name.
        o.nodes.push_back(Node("engine", {0, 0, -4.9f}, 0, "Type = 3; Scale = 1.5"));
        o.nodes.push_back(Node("gun_left", {-1.2f, 0, 1}, 0, "Type = 0"));
        o.nodes.push_back(Node("gun_right", {1.2f, 0, 1}, 0, "Type = 1"));
    }
    f.objects.push_back(o);
    return WriteGaf(f);
}

// The shield a ship with shields shows around its hull for a moment when
// hit: the full hull a little larger, translucent (alpha below 1 makes the
// material blended).
std::vector<uint8_t> ShieldHullFile(const std::string& name)
{
    GafFile f;
    f.materials.push_back(Painted("ship_shield", {0.4f, 0.7f, 1.0f, 0.35f}, 1.0f));
    // Always built from the 16-segment hull, whatever details the ship files use, then enlarged
    // per axis.
    f.objects.push_back(Object(name, Scaled(Hull(16), 1.2f, 1.4f, 1.15f), "ship_shield"));
    return WriteGaf(f);
}

std::vector<uint8_t> StationFile()
{
    GafFile f;
    f.materials.push_back(Painted("station_hull", {0.7f, 0.7f, 0.65f, 1}));
    f.materials.push_back(Painted("station_light", {1, 0.9f, 0.5f, 1}, 1.0f));
    // The last profile point repeats the first, so the ring's cross-section closes into a
    // rectangle: 5 rings of 32 segments.
    Shape ring = Lathe({{30, 3}, {36, 3}, {36, -3}, {30, -3}, {30, 3}}, 32);
    Shape hub = Lathe({{0.5f, 20}, {8, 12}, {10, 0}, {8, -12}, {0.5f, -20}}, 16);
    GafObject station = Object("station", ring, "station_hull");
    station.primitives.push_back(TrianglePrimitive(hub, "station_hull"));
    station.primitives.back().chunk = kPRI3;
    // INFO keeps the ring's radius. The hub lies inside it: the hub's farthest vertex is about 20
    // from the origin, against about 36.1 for the ring (√(36² + 3²)).
    station.info = Info(ring.positions);
    // The "dock" and "antenna" nodes share their names with the two objects written after the
    // station. The beacon instead carries integer 0 and a property text.
    station.nodes.push_back(Node("dock", {0, 0, 22}, 1));
    station.nodes.push_back(Node("antenna", {0, 0, -21}, 1));
    station.nodes.push_back(Node("beacon", {0, 36, 0}, 0, "Effect=beacon;Colour=1 0.9 0.5"));
    f.objects.push_back(station);
    GafObject dock = Object("dock", Lathe({{4, 2}, {4, -2}}, 12), "station_light");
    f.objects.push_back(dock);
    f.objects.push_back(Object("antenna", Lathe({{0.2f, 0}, {0.2f, -8}, {0.01f, -9}}, 6), "station_hull"));
    return WriteGaf(f);
}

// The missile in the legacy primitive-list form: body and fins.
std::vector<uint8_t> MissileFile()
{
    LegacyFile f;
    // Test4b gives 180-byte material records and indexed primitive lists in WriteLegacy.
    f.version = "GAF Test4b";
    LegacyMaterial body;
    body.rgb[0] = 0.8f, body.rgb[1] = 0.8f, body.rgb[2] = 0.75f;
    LegacyMaterial flame;
    flame.rgb[0] = 1, flame.rgb[1] = 0.6f, flame.rgb[2] = 0.2f;
    flame.illumination = 1;
    f.materials = {body, flame};
    LegacyObject o;
    o.name = "missile";
    // These produce one kind-1 key (12 extra zero bytes) and one kind-2 key (16), ended by a zero
    // in WriteKeys.
    o.keyKinds = {1, 2};
    // Reuses TrianglePrimitive for its normals and texture coordinates. The material name is
    // passed empty because legacy primitives refer to materials by index.
    auto primitive = [](const Shape& s, int material) {
        GafPrimitive g = TrianglePrimitive(s, "");
        LegacyPrimitive p;
        p.material = material;
        p.count = g.count;
        p.positions = g.positions;
        p.normals = g.normals;
        p.texcoords = g.texcoords;
        p.indices = g.indices;
        return p;
    };
    // Material index 0 is `body` and 1 is `flame`, matching their order in f.materials.
    o.primitives.push_back(primitive(Lathe({{0.02f, 1.2f}, {0.12f, 0.9f}, {0.12f, -0.9f}, {0.1f, -1}}, 10), 0));
    o.primitives.push_back(primitive(Lathe({{0.09f, -1}, {0.04f, -1.4f}}, 10), 1));
    f.objects.push_back(o);
    return WriteLegacy(f);
}

// The asteroid: a bumpy refined octahedron with one progressive level per
// refinement step (see the top of this file).
GafObject Asteroid(const std::string& name, int steps)
{
    Shape s;
    // Six unit vertices on the axes and eight triangles. Each refinement step adds one vertex and
    // two triangles, so step s starts with 8 + 2s triangles.
    s.positions = {1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1};
    s.indices = {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5};
    std::vector<GafChange> refinements;
    for (int step = 0; step < steps; ++step) {
        int triangles = int(s.indices.size() / 3);
        // The triangle is picked by a fixed rule, so every run gives the same mesh. Step 1 picks 7
        // % 10 = 7; step 2 picks 14 % 12 = 2.
        int t = (step * 7) % triangles;
        int32_t a = s.indices[size_t(3 * t)], b = s.indices[size_t(3 * t + 1)], c = s.indices[size_t(3 * t + 2)];
        // The new vertex's index equals the current vertex count, so it is always the last vertex,
        // as the undo record requires.
        int32_t v = int32_t(s.positions.size() / 3);
        float p[3];
        for (int j = 0; j < 3; ++j)
            p[j] = (s.positions[3 * size_t(a) + j] + s.positions[3 * size_t(b) + j] +
                    s.positions[3 * size_t(c) + j]) / 3;
        // The centroid is pushed to the unit sphere, then scaled by bump. Since |sin| lies in [0,
        // 1], bump lies in [0.8, 1.15]; step 0 gives 0.8.
        Normalise(p);
        float bump = 0.8f + 0.35f * std::fabs(std::sin(float(step) * 2.3f));
        s.positions.insert(s.positions.end(), {p[0] * bump, p[1] * bump, p[2] * bump});
        // `end` must be taken before the insert: it is the index position of the first new
        // triangle.
        int32_t end = int32_t(s.indices.size());
        // In-place replacement of c by v turns triangle t into (a, b, v). The fix record below
        // puts c back at position 3t + 2.
        s.indices[size_t(3 * t + 2)] = v;
        s.indices.insert(s.indices.end(), {b, c, v, c, a, v});
        GafChange change;
        change.splitVertex = v;
        // The two triangles sit at `end` and `end + 3`, in the order they were appended.
        change.triangles = {{end, b, c, v}, {end + 3, c, a, v}};
        change.fixes = {{3 * t + 2, c}};
        refinements.push_back(change);
    }
    // The object's primitive holds the fully refined mesh. The levels only describe how to undo
    // steps.
    GafObject o = Object(name, s, "asteroid_rock");
    GafProgressive pm;
    pm.encoding = kPadded;
    pm.materials = {"asteroid_rock"};
    // Levels run in reverse step order, with thresholds 200, 400, … For steps = 4, level 0 undoes
    // step 3 at threshold 200, and level 3 undoes step 0 at threshold 800.
    for (int level = 0; level < steps; ++level) {
        GafLevel l;
        l.threshold = 200.0f * float(level + 1);
        l.changes.push_back(refinements[size_t(steps - 1 - level)]);
        pm.levels.push_back(l);
    }
    o.progressive = pm;
    return o;
}

std::vector<uint8_t> AsteroidFile(const std::string& name, int steps)
{
    GafFile f;
    f.materials.push_back(Painted("asteroid_rock", {0.45f, 0.4f, 0.36f, 1}));
    f.objects.push_back(Asteroid(name, steps));
    return WriteGaf(f);
}

// Copies the characters without a terminating NUL.
std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace

// The two lower ship details have no hardpoint nodes. asteroid.lod lists each asteroid file with
// its number line.
std::vector<SampleFile> SampleMeshes()
{
    return {
        {"gaf/ship.dfs", ShipFile("ship", 16, true)},
        {"gaf/ship_lod1.dfs", ShipFile("ship_lod1", 8, false)},
        {"gaf/ship_lod2.dfs", ShipFile("ship_lod2", 4, false)},
        {"gaf/ship_hull.dfs", ShieldHullFile("ship_hull")},
        {"gaf/station.dfs", StationFile()},
        {"gaf/missile.gaf", MissileFile()},
        {"gaf/asteroid.dfs", AsteroidFile("asteroid", 24)},
        {"gaf/asteroid_low.dfs", AsteroidFile("asteroid_low", 4)},
        {"gaf/asteroid.lod",
         Bytes("asteroid\ngaf/asteroid.dfs\n1.0 0/0\nasteroid_low\ngaf/asteroid_low.dfs\n0.05 0/0\n")},
    };
}

GafFile LargeGafFile(int objects, int triangles)
{
    GafFile f;
    f.materials.push_back(Painted("bench_paint", {0.5f, 0.5f, 0.5f, 1}));
    // A two-ring lathe has 2·segments triangles, so the count is rounded down to an even number,
    // with a minimum of 6. 1000 gives 500 segments and 1000 triangles; 7 gives 3 segments and 6
    // triangles.
    int segments = std::max(3, triangles / 2);
    // The shape is built once and each object gets its own copy of its arrays through Object.
    Shape s = Lathe({{1, 1}, {1, -1}}, segments);
    for (int i = 0; i < objects; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "bench_%d", i);
        f.objects.push_back(Object(name, s, "bench_paint"));
    }
    return f;
}

std::vector<SampleFile> GafSeeds()
{
    std::vector<SampleFile> seeds;
    // Only the ".dfs" samples are kept. substr(4) drops the "gaf/" prefix, so "gaf/ship.dfs"
    // becomes "ship.dfs".
    for (const SampleFile& s : SampleMeshes())
        if (s.path.find(".dfs") != std::string::npos)
            seeds.push_back({s.path.substr(4), s.bytes});
    // Every chunk form once: fixed names, PRIM with its trailing array,
    // kinds 1 and 2, two texture sets, PMSH with an unknown sub-chunk.
    GafFile f;
    f.unknownChunk = true;
    // Left at the default kFixed encoding, the material is written as MAT1 with a 32-byte name.
    // The empty bump and reflection textures write no chunks.
    GafMaterial m;
    m.name = "seed_material";
    m.colour = std::array<float, 4>{0.2f, 0.3f, 0.4f, 0.5f};
    m.ambient = m.colour;
    m.specular = std::array<float, 4>{1, 1, 1, 300};
    m.diffuseTexture = "seed.tga";
    m.illumination = 0.5f;
    m.illuminationTexture = "glow.tga";
    m.shader = "seed";
    m.flags = 0x101;
    f.materials.push_back(m);
    GafObject o;
    o.name = "seed";
    o.unknownSubChunk = true;
    o.info = std::array<float, 2>{2, 4};
    GafPrimitive tri;
    // PRIM writes a fixed material name and one trailing word per vertex. Mode 2 needs four floats
    // per vertex: 3 × 4 = 12. The empty normals are written with flag 0.
    tri.chunk = kPRIM;
    tri.count = 3;
    tri.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    tri.texcoordMode = 2;
    tri.texcoords = {0, 0, 1, 1, 1, 0, 0, 1, 0, 1, 1, 0};
    tri.indices = {0, 1, 2};
    tri.material = "seed_material";
    o.primitives.push_back(tri);
    GafPrimitive points;
    // Kind 1 writes the point size and four zero words. With no material the first word is 0 and
    // no name follows.
    points.kindWord = 1;
    points.count = 4;
    points.pointSize = 2.5f;
    o.primitives.push_back(points);
    GafPrimitive lines;
    // Only the low byte, 2, selects the layout (two zero words). The full word is still written as
    // the kind.
    lines.kindWord = 0x8002;
    lines.count = 2;
    lines.chunk = kPRI3;
    lines.material = "seed_material";
    o.primitives.push_back(lines);
    // The default encoding kFixed makes this node HIER with a fixed name.
    GafNode node;
    node.name = "mount";
    node.integer = 1;
    node.property = "Effect=x";
    o.nodes.push_back(node);
    f.objects.push_back(o);
    // Asteroid always sets `progressive`, so dereferencing it is valid. The changes switch the
    // chunk to PMSH and add one skipped sub-chunk, which is counted in level 0's count.
    GafObject pm = Asteroid("seed_rock", 3);
    pm.progressive->encoding = kFixed;
    pm.progressive->levels[0].unknownSubChunks = 1;
    f.objects.push_back(pm);
    seeds.push_back({"chunks.dfs", WriteGaf(f)});
    return seeds;
}

std::vector<SampleFile> LegacySeeds()
{
    // Test2 and Test3 follow. Test2 writes each material as its name only; Test3 writes colours
    // and a 32-byte base texture.
    std::vector<SampleFile> seeds = {{"missile.gaf", MissileFile()}};
    for (const char* version : {"GAF Test2", "GAF Test3"}) {
        LegacyFile f;
        f.version = version;
        LegacyMaterial m;
        m.name = "color 255 128 0";
        m.baseTexture = "rock.tga";
        f.materials = {m, m};
        f.materials[1].name = "rock.tga";
        LegacyObject o;
        o.name = "faces";
        o.keyKinds = {1};
        // Four vertices and four texture coordinates of three floats each, the third unused. The
        // two faces share the edge from vertex 1 to vertex 2.
        o.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
        o.texcoords = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0.25f, 0.75f, 0};
        LegacyFace a;
        a.vertex = {0, 1, 2};
        a.texcoord = {0, 1, 2};
        LegacyFace b;
        b.vertex = {1, 3, 2};
        b.texcoord = {1, 3, 2};
        b.material = 1;
        o.faces = {a, b};
        f.objects.push_back(o);
        // substr(4) drops "GAF ", so "GAF Test2" gives "Test2.gaf".
        seeds.push_back({std::string(version).substr(4) + ".gaf", WriteLegacy(f)});
    }
    return seeds;
}

// Covers CRLF and LF line endings in one list, an entry whose number line has no "/" part, and a
// list that names its own file.
std::vector<SampleFile> LodListSeeds()
{
    return {
        {"asteroid.lod", Bytes("asteroid\ngaf/asteroid.dfs\n1.0 0/0\nasteroid_low\ngaf/asteroid_low.dfs\n0.05 0/0\n")},
        {"details.lod", Bytes("ship\r\ngaf/ship.dfs\r\n0.5 2/3\r\nmissile\ngaf/missile.gaf\n0.25\n")},
        {"self.lod", Bytes("loop\nself.lod\n1 0/0\n")},
    };
}

}  // namespace gafwrite
