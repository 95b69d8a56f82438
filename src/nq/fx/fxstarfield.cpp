// Star fields (declared in fxstarfield.h).
//
// Star k of a field of n owns vertices 4k .. 4k+3 and indices 6k .. 6k+5:
//
//     1 ----- 2     corners  P - hU - hV, P - hU + hV, P + hU + hV, P + hU - hV
//     |     / |     texture  (0, 1)      (0, 0)        (1, 0)        (1, 1)
//     |   /   |     triangles (4k, 4k+1, 4k+2) (4k, 4k+2, 4k+3)
//     0 ----- 3
//
// with U and V spanning the plane facing the centre and the half size
// h = size x 3 x 255 x (radius / 15000) / 2.
#include "nq/fx/fxstarfield.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"
#include "nq/supervisor/meshmanager.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"
#include "nq/utils/mtrand.h"

namespace {

constexpr const char* kStarTexture = "textures/x_star_01.jpg";
constexpr uint32_t kStarTextureFlags = 0xE8000110;
constexpr uint32_t kStarBlendCode = 23;  // additive, no depth writes
// Stars are never drawn smaller than this; DimSmallStar makes up for the missing size with lower
// brightness.
constexpr float kSmallestSize = 0.2f;

void DimSmallStar(float* size, float* brightness)
{
    *brightness = 1.0f;
    // A size of 0.1 becomes 0.2 with brightness 0.5; sizes above 0.2 keep brightness 1.
    if (*size <= kSmallestSize) {
        *brightness = std::min(1.0f, *size) / kSmallestSize;
        *size = kSmallestSize;
    }
}

void MeshName(const NQMesh* mesh, char* out, size_t size)
{
    // The name comes from the mesh's address, so each live mesh has its own, and ReleaseMesh can
    // rebuild the same name to remove it.
    snprintf(out, size, "Stars:%p", static_cast<const void*>(mesh));
}

int ClampedCount(int count)
{
    // Counts above kMaxStars are cut to kMaxStars and negative counts become 0, each with a
    // message; other counts pass unchanged.
    if (count > StarField::kMaxStars) {
        LogOrPrintf("StarField: %d stars asked for; a field holds at most %d, so %d are built\n", count,
                    StarField::kMaxStars, StarField::kMaxStars);
        return StarField::kMaxStars;
    }
    if (count < 0) {
        LogOrPrintf("StarField: %d stars asked for; none are built\n", count);
        return 0;
    }
    return count;
}

} // namespace

// ---------------------------------------------------------------------------
// Sizes and quads

void StarSizeFromMagnitude(float m, float* size, float* brightness)
{
    *size = 1.0f / std::pow(1.61f, m - 1.0f);
    // Magnitude 1 gives size 1 and brightness 1. Magnitude 5 gives 1 / 1.61^4, about 0.149, so the
    // size rises to 0.2 and brightness becomes about 0.74.
    DimSmallStar(size, brightness);
}

void StarSizeFromDraw(float r, float* size, float* brightness)
{
    *size = 1.0f / (0.25f * std::pow(9000.0f * r + 10.0f, 0.45f));
    // r = 0 gives a size of about 1.42 at full brightness. r = 1 gives about 0.066, raised to 0.2
    // with brightness about 0.33.
    DimSmallStar(size, brightness);
}

void StarQuadCorners(const GVector& p, float h, GVector out[4])
{
    const GVector n = NormalizeOrZero(p);
    // U and V come from crossing a reference axis with the direction to the star; near +y the x
    // axis is used, since the cross product with y would nearly vanish. A star at the centre, or
    // one with h = 0, gets four equal corners.
    const GVector reference = n.y > 0.9f ? GVector{1, 0, 0} : GVector{0, 1, 0};
    const GVector u = NormalizeOrZero(Cross(reference, n)) * h;
    const GVector v = NormalizeOrZero(Cross(n, NormalizeOrZero(Cross(reference, n)))) * h;
    out[0] = p - u - v;
    out[1] = p - u + v;
    out[2] = p + u + v;
    out[3] = p + u - v;
}

// ---------------------------------------------------------------------------
// StarField

StarField::StarField(const char* file, int count, uint32_t s, float r)
    : mesh(nullptr), positions(nullptr), colours(nullptr), texcoords(nullptr), indices(nullptr),
      numStars(ClampedCount(count)), radius(r), fileName(NQStrDup(file)), seed(s), built(0), material(nullptr),
      primitive(nullptr)
{
}

StarField::~StarField()
{
    ReleaseMesh();
    NQFree(fileName);
}

NQObject* StarField::Clone()
{
    return nullptr;
}

void StarField::Animate(float)
{
    // Builds whenever built is 0, which includes after RemovePost has released the mesh.
    if (!built)
        Build(fileName);
}

void StarField::AddPost(int)
{
    // Any kind goes to the background list; Build does nothing if a mesh already exists.
    Build(fileName);
    NQObject::AddPost(NQPOST_BACKGROUND);
}

void StarField::RemovePost(int)
{
    NQObject::RemovePost(NQPOST_BACKGROUND);
    ReleaseMesh();
}

void StarField::Render(NQGL* gl, int pass)
{
    if (gl->GetState(NQGL_STATE_RENDER_MODE) == NQGL_RENDER_GLOW)
        return;
    const bool transient = !mesh;
    // Without a mesh, the whole mesh is built for this call and released after it, so each such
    // frame reads the catalogue or scatters again.
    if (transient)
        Build(fileName);
    if (material && material->texturemap)
        material->texturemap->GetHandle();
    GVector eye, look, up;
    gl->GetCamera(2, &eye, &look, &up);
    gl->PushMatrix();
    gl->LoadIdentity();
    gl->Translate(&eye);
    gl->SetMaterial(material);
    if (mesh)
        mesh->Draw(gl, pass);
    gl->PopMatrix();
    if (transient)
        ReleaseMesh();
}

void StarField::AllocateArrays()
{
    // Four vertices and six indices per star. The colour array holds four RGBA floats for each of
    // the four vertices and is allocated separately below.
    primitive = NewPrimitive(NQPRIM_TRIANGLES, 4 * numStars, 6 * numStars, false);
    NQTriangleArray& t = primitive->data.trianglearray;
    t.colour = static_cast<float*>(NQMalloc(sizeof(float) * 16 * size_t(numStars)));
    positions = t.vertex;
    colours = t.colour;
    texcoords = t.texcoord;
    indices = t.index;
    // The indices depend only on k, so they are written once here and PlaceQuads never touches
    // them; star 2 gets 8, 9, 10, 8, 10, 11.
    for (int k = 0; k < numStars; ++k) {
        const uint16_t first = uint16_t(4 * k);
        const uint16_t quad[6] = {first, uint16_t(first + 1), uint16_t(first + 2),
                                  first, uint16_t(first + 2), uint16_t(first + 3)};
        memcpy(indices + 6 * k, quad, sizeof quad);
    }
}

void StarField::Build(const char* file)
{
    if (mesh)
        return;
    mesh = new StarMesh;
    built = 1;
    NQSupervisor* sv = CurrentSupervisor();
    // ReleaseMesh clears the material, so each rebuild asks for a fresh one with white diffuse and
    // the star texture.
    if (!material && sv) {
        material = sv->GetMaterial(nullptr);
        for (float& c : material->diffuse)
            c = 1.0f;
        material->texturemap = sv->GetTexture(kStarTexture, kStarTextureFlags);
        material->flags = kStarBlendCode;
    }
    if (!primitive)
        AllocateArrays();

    std::vector<StarPoint> stars;
    stars.reserve(size_t(numStars));
    // A file that opens is read as a catalogue; with no name, or a file that fails to open, the
    // stars are scattered instead.
    if (RaylibFile* f = file ? rlfopen(file, "r", nullptr) : nullptr) {
        ReadCatalogue(f, &stars);
        rlfclose(f);
    } else {
        Scatter(&stars);
    }
    PlaceQuads(stars);

    primitive->material = material;
    mesh->AddPrimitive(primitive, nullptr, nullptr, nullptr, nullptr);
    mesh->CreateBuffers();
    char name[64];
    MeshName(mesh, name, sizeof name);
    AddNamedMesh(mesh, name);
}

// A catalogue shorter than the field, or a line that does not hold six
// numbers giving a finite size and position, leaves those stars out: they
// get size 0 at the centre.
void StarField::ReadCatalogue(RaylibFile* file, std::vector<StarPoint>* stars) const
{
    char line[256];
    int badLines = 0;
    // Reading stops once numStars stars are taken, so lines past that point in a longer catalogue
    // are never read.
    while (int(stars->size()) < numStars && rlfgets(line, sizeof line - 1, file)) {
        float ignored[2], m;
        StarPoint star{0, 0, {0, 0, 0}};
        const bool six = sscanf(line, "%f %f %f %f %f %f", &ignored[0], &ignored[1], &m, &star.position.x,
                                &star.position.y, &star.position.z) == 6;
        if (six)
            StarSizeFromMagnitude(m, &star.size, &star.brightness);
        // A bad line still takes a slot, as a zero star, so the stars after it keep their index.
        if (!six || !std::isfinite(star.size) || !std::isfinite(LengthSquared(star.position))) {
            star = StarPoint{0, 0, {0, 0, 0}};
            ++badLines;
        }
        stars->push_back(star);
    }
    if (badLines)
        LogOrPrintf("StarField: %d lines of star catalogue %s are not six finite numbers; those stars are left out\n",
                    badLines, fileName ? fileName : "");
    if (int(stars->size()) < numStars)
        LogOrPrintf("StarField: star catalogue %s holds %d of %d stars; the rest are left out\n",
                    fileName ? fileName : "", int(stars->size()), numStars);
    // Pads a short catalogue with zero stars so that PlaceQuads can index all numStars entries.
    stars->resize(size_t(numStars), StarPoint{0, 0, {0, 0, 0}});
}

void StarField::Scatter(std::vector<StarPoint>* stars) const
{
    SeedRandom(seed);
    for (int k = 0; k < numStars; ++k) {
        StarPoint star;
        StarSizeFromDraw(RandomFloat01(), &star.size, &star.brightness);
        RandomGVectorMT(&star.position, radius, -1.0f, 1.0f);
        stars->push_back(star);
    }
}

void StarField::PlaceQuads(const std::vector<StarPoint>& stars)
{
    static const float kCornerUV[8] = {0, 1, 0, 0, 1, 0, 1, 1};
    // With radius equal to kReferenceRadius, a size 1 star gets h = 3 x 255 x 0.5 = 382.5, and a
    // size 0.2 star gets 76.5.
    const float scale = 3.0f * 255.0f * (radius / kReferenceRadius) * 0.5f;
    for (int k = 0; k < numStars; ++k) {
        const StarPoint& star = stars[size_t(k)];
        GVector corners[4];
        StarQuadCorners(star.position, star.size * scale, corners);
        for (int c = 0; c < 4; ++c) {
            const size_t v = 4 * size_t(k) + size_t(c);
            memcpy(positions + 3 * v, &corners[c], sizeof(GVector));
            const float rgba[4] = {star.brightness, star.brightness, star.brightness, 1.0f};
            memcpy(colours + 4 * v, rgba, sizeof rgba);
            memcpy(texcoords + 2 * v, kCornerUV + 2 * c, 2 * sizeof(float));
        }
    }
}

// The mesh frees the primitive with its arrays and releases the material.
void StarField::ReleaseMesh()
{
    if (!mesh)
        return;
    char name[64];
    // The name is built from the mesh pointer, so it has to be made before the mesh is released.
    MeshName(mesh, name, sizeof name);
    RemoveNamedMesh(name);
    ::ReleaseMesh(mesh);
    mesh = nullptr;
    // Clearing built lets Animate build again. Clearing the array pointers and the material keeps
    // them from outliving the mesh that frees them.
    built = 0;
    positions = colours = texcoords = nullptr;
    indices = nullptr;
    primitive = nullptr;
    material = nullptr;
}
