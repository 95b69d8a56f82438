// Planet atmospheres (declared in fxatmosphere.h).
//
// Outer band for the planet at p (relative to the camera), in the band's
// frame (its +y turned onto the direction of p): ring i = 0..19 at latitude
//     lat_i = alpha + i (-(pi/2 - beta) - alpha) / 20,
//     alpha = acos(inner / outer), beta = acos(outer / |p|)
// vertex 100 i + j at phi = 2 pi j / 100 is 1.01 outer (cos phi cos lat,
// sin lat, sin phi cos lat); rings i and i + 1 are joined by two triangles a
// segment.
//
// Scattering per vertex V of a shell, camera C = -P in the shell's frame,
// light direction L, radii r < R, s = 1 / (R - r), n samples along the ray
// from C (or from where it enters the atmosphere) to V:
//     depth(Q) = table(altitude (|Q| - r) s, angle 0.5 - (X . Q) / |Q| / 2)
//     attenuation_c = exp(-(4 pi Kr) rayleighDepth / lambda_c^4 - (4 pi Km) mieDepth)
//     colour_c = sumR_c Kr ESun phaseR / lambda_c^4 + sumM_c Km ESun phaseM
#include "nq/fx/fxatmosphere.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "nq/display/gimage.h"
#include "nq/fx/fxinfo.h"
#include "nq/fx/fxmanager.h"
#include "nq/fx/fxmaterial.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/meshmanager.h"
#include "nq/supervisor/meshprocedural.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// Small epsilon: lifts table start heights off the planet surface, marks a sample as shadowed and
// rejects view rays of almost no length in Scatter.
constexpr float kTiny = 0.000001f;
// Midpoint samples taken along each table ray when Build integrates optical depth out to the outer
// radius.
constexpr int kTableSamples = 10;
constexpr int kMaxSphereDivisions = 255;  // 16-bit indices

GVector MatrixTimes(const Matrix3& m, const GVector& v)
{
    // Reads m as a row-major 3x3 matrix: m[0..2] is the first row.
    return {m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z, m.m[3] * v.x + m.m[4] * v.y + m.m[5] * v.z,
            m.m[6] * v.x + m.m[7] * v.y + m.m[8] * v.z};
}

// A table index for f, clamped to 0..kSize - 2 (a non-number gives 0).
int TableIndex(float f)
{
    // Negative values and NaN both fail this test and map to index 0.
    if (!(f >= 0.0f))
        return 0;
    // The cap at kSize - 2 keeps index + 1 inside the table for the bilinear corners in
    // Interpolate.
    return f >= float(OpticalDepthTable::kSize - 2) ? OpticalDepthTable::kSize - 2 : int(f);
}

void MeshName(const NQMesh* mesh, char* out, size_t size)
{
    // The name comes from the mesh's address; Register and the destructor both use it, so
    // AddNamedMesh and RemoveNamedMesh see the same name.
    snprintf(out, size, "Atmos:%p", static_cast<const void*>(mesh));
}

// The shared effect material of the database object of that name, else the
// engine material of that name.
FXMaterial* ShellMaterial(const char* name, NQMaterial** engine)
{
    FXInfo* info = GetFXInfo();
    FXManager* manager = GetFXManager();
    const FXInfoObject* object = info ? info->FindObject(name) : nullptr;
    FXMaterial* fx = object && manager ? manager->GetMaterial(object) : nullptr;
    NQSupervisor* sv = CurrentSupervisor();
    *engine = !fx && sv ? sv->GetMaterial(name) : nullptr;
    return fx;
}

float* NewColours(int count)
{
    const size_t n = 4 * size_t(count > 0 ? count : 0);
    // Four zeroed floats (RGBA) per vertex; a negative count counts as 0, and at least one float
    // is requested so the size is never zero.
    auto* c = static_cast<float*>(NQMalloc(sizeof(float) * (n ? n : 1)));
    std::fill(c, c + n, 0.0f);
    return c;
}

} // namespace

// ---------------------------------------------------------------------------
// Helpers

void AtmosphereWavelengths(const float rgb[3], float out[3])
{
    float hue, lightness, saturation;
    RGBToHSL(&hue, &lightness, &saturation, rgb[0], rgb[1], rgb[2]);
    // Treats hue as degrees. For example, hue 230 gives e = 0 and wavelengths 0.66, 0.57 and 0.48,
    // because the channels sit a quarter turn apart on the cosine; results always stay within
    // 0.48..0.66.
    const float e = (230.0f - hue) * kPi / 180.0f;
    for (int c = 0; c < 3; ++c)
        out[c] = 0.57f + 0.09f * std::cos(e + float(c) * kPi / 2.0f);
}

void AtmosphereBandAngles(float inner, float outer, const GVector& p, float* alpha, float* beta)
{
    *alpha = std::acos(std::clamp(inner / outer, -1.0f, 1.0f));
    // alpha has cos alpha = inner / outer, and the clamp keeps acos defined. For example, inner 1
    // and outer 2 give pi/3, and a planet at distance 4 gives beta = pi/3 as well.
    const float distance = Length(p);
    // Inside the atmosphere (or at the centre) the limb is all around.
    const float ratio = distance > outer ? outer / distance : 1.0f;
    *beta = std::acos(ratio);
}

// ---------------------------------------------------------------------------
// Optical depth table

void OpticalDepthTable::Build(float r, float outer, float hr, float hm)
{
    // Each entry holds Rayleigh density at the start point, Rayleigh optical depth to the outer
    // radius, then the same pair for Mie; a selects the angle and k the height.
    entries.assign(size_t(kSize) * kSize * 4, 0.0f);
    const float s = 1.0f / (outer - r);
    for (int a = 0; a < kSize; ++a) {
        // cos theta steps evenly from 1 toward -1, so a = 0 looks straight up (+y) and a = kSize /
        // 2 looks horizontally.
        const float theta = std::acos(1.0f - 2.0f * float(a) / float(kSize));
        const GVector d = {std::sin(theta), std::cos(theta), 0.0f};
        for (int k = 0; k < kSize; ++k) {
            float* e = &entries[(size_t(a) * kSize + size_t(k)) * 4];
            // Heights climb evenly from just above r toward the outer radius; kTiny keeps the
            // first row off the planet sphere itself.
            const float h = kTiny + r + float(k) * (outer - r) / float(kSize);
            const GVector p = {0.0f, h, 0.0f};
            const float b = 2.0f * Dot(p, d);
            // b and det come from t^2 + b t + (|p|^2 - r^2) = 0, which intersects the ray along
            // the unit direction d with the planet.
            const float det = b * b - 4.0f * (Dot(p, p) - r * r);
            // The start point counts as lit when the ray misses the planet or both hits lie behind
            // it.
            const bool lit = det < 0 || ((-b - std::sqrt(det)) / 2 <= 0 && (std::sqrt(det) - b) / 2 <= 0);
            if (lit || a == 0) {
                e[0] = std::exp(-(h - r) * s / hr);
                e[2] = std::exp(-(h - r) * s / hm);
            } else {
                // A shadowed direction takes 0.75 of the previous angle's density at the same
                // height. Because a = 0 is forced lit above, a - 1 always exists.
                const float* above = &entries[(size_t(a - 1) * kSize + size_t(k)) * 4];
                e[0] = 0.75f * above[0];
                e[2] = 0.75f * above[2];
            }
            // This positive root against the outer sphere is the distance to where the ray leaves
            // the atmosphere; p lies inside, so max only guards rounding.
            const float far = (std::sqrt(std::max(0.0f, b * b - 4.0f * (Dot(p, p) - outer * outer))) - b) / 2;
            const float segment = far / float(kTableSamples);
            float rayleigh = 0, mie = 0;
            for (int n = 0; n < kTableSamples; ++n) {
                const GVector q = p + d * (segment * (float(n) + 0.5f));
                const float x = std::max(0.0f, (Length(q) - r) * s);
                rayleigh += std::exp(-x / hr);
                mie += std::exp(-x / hm);
            }
            // The density sum times the segment length, scaled by s, approximates the optical
            // depth along the ray.
            e[1] = rayleigh * segment * s;
            e[3] = mie * segment * s;
        }
    }
}

void OpticalDepthTable::Interpolate(float x, float y, float out[4]) const
{
    // Inputs in 0..1 span the kSize - 1 grid steps; Scatter passes scaled altitude as x and the
    // angle term as y.
    const float fx = x * float(kSize - 1), fy = y * float(kSize - 1);
    const int ix = TableIndex(fx), iy = TableIndex(fy);
    // Because the index is capped, u and v can fall outside 0..1 at the edges, and the blend then
    // extrapolates linearly from the edge cell.
    const float u = fx - float(ix), v = fy - float(iy);
    const float* e00 = Entry(iy, ix);
    const float* e01 = Entry(iy, ix + 1);
    const float* e10 = Entry(iy + 1, ix);
    const float* e11 = Entry(iy + 1, ix + 1);
    for (int c = 0; c < 4; ++c)
        out[c] = (1 - u) * (1 - v) * e00[c] + u * (1 - v) * e01[c] + (1 - u) * v * e10[c] + u * v * e11[c];
}

// ---------------------------------------------------------------------------
// AtmosphereMesh

AtmosphereMesh::~AtmosphereMesh()
{
    ReleaseBuffers();
    NQSupervisor* sv = CurrentSupervisor();
    // The bindings are owned here and deleted. A primitive's material goes back to the supervisor
    // only when its binding carries an effect material, and the primitives themselves are
    // PlanetAtmosphere members.
    for (std::vector<NQOPrimitive*>* list : {&m_opaque, &m_second}) {
        for (NQOPrimitive* binding : *list) {
            if (binding->fxmaterial && sv && binding->primitive->material)
                sv->ReleaseMaterial(binding->primitive->material);
            delete binding;
        }
        list->clear();
    }
}

// ---------------------------------------------------------------------------
// PlanetAtmosphere

PlanetAtmosphere::PlanetAtmosphere(const float rgb[3], int bands, int segments, float in, float out)
    : samples(4), kr(0.0025f), kr4pi(0.031415928f), km(0.0025f), km4pi(0.031415928f), eSun(7.5f), g(-0.75f),
      innerRadius(in), outerRadius(out), scale(1.0f / (out - in)), wavelength{}, wavelength4{},
      rayleighScaleDepth(0.25f), mieScaleDepth(0.1f), lightDirection{0, 0, 0}, position{0, 0, 0},
      innerOrientation{0, 0, 0, 1}, bandOrientation{0, 0, 0, 1}, innerFx(nullptr), outerFx(nullptr),
      innerMaterial(nullptr), outerMaterial(nullptr), inner{}, outer{}, innerMesh(new AtmosphereMesh),
      outerMesh(new AtmosphereMesh), light1{0, 0, 0}, light2{0, 0, 0}, colour1{0, 0, 0}, colour2{0, 0, 0},
      colour{rgb[0], rgb[1], rgb[2]}, built(0)
{
    // Scatter divides Rayleigh terms by the fourth powers of these wavelengths. kr4pi and km4pi
    // equal 4 pi kr and 4 pi km (4 x 3.14159 x 0.0025 = 0.0314).
    AtmosphereWavelengths(rgb, wavelength);
    for (int c = 0; c < 3; ++c)
        wavelength4[c] = std::pow(wavelength[c], 4.0f);
    segments = std::clamp(segments, 0, kMaxSphereDivisions);
    bands = std::clamp(bands, 0, kMaxSphereDivisions);
    // Only the inner shell is built here; the outer band waits for the first SetPosition.
    MakeSpherePrimitive(segments, bands, false, false, false, &inner, innerRadius);
    inner.data.trianglearray.colour = NewColours(inner.count);
    innerFx = ShellMaterial("InnerAtmosphere", &innerMaterial);
    outerFx = ShellMaterial("OuterAtmosphere", &outerMaterial);
    // This engine material is null when an effect material was found.
    inner.material = innerMaterial;
}

PlanetAtmosphere::~PlanetAtmosphere()
{
    char name[64];
    for (AtmosphereMesh* mesh : {innerMesh, outerMesh}) {
        // Each named mesh is removed under the same address-based name Register gave it, before
        // the mesh is deleted.
        MeshName(mesh, name, sizeof name);
        RemoveNamedMesh(name);
        delete mesh;
    }
    // Materials are detached before the primitive data is freed; the two materials are released
    // separately below.
    inner.material = outer.material = nullptr;
    NQPrimitive::FreeData(&inner);
    if (outer.data.trianglearray.vertex)
        NQPrimitive::FreeData(&outer);
    if (NQSupervisor* sv = CurrentSupervisor()) {
        sv->ReleaseMaterial(innerMaterial);
        sv->ReleaseMaterial(outerMaterial);
    }
}

NQObject* PlanetAtmosphere::Clone()
{
    return nullptr;
}

void PlanetAtmosphere::Animate(float) {}

void PlanetAtmosphere::AddPost(int)
{
    // The pass argument is ignored; the atmosphere always uses the background post.
    NQObject::AddPost(NQPOST_BACKGROUND);
}

void PlanetAtmosphere::RemovePost(int)
{
    NQObject::RemovePost(NQPOST_BACKGROUND);
}

void PlanetAtmosphere::SetPosition(const GVector& p)
{
    // position is relative to the camera, and Render adds the eye point to it.
    position = p;
    float alpha, beta;
    AtmosphereBandAngles(innerRadius, outerRadius, p, &alpha, &beta);
    // The primitive, indices and colours are made once; later calls only move vertices.
    if (!outer.data.trianglearray.vertex) {
        const int count = kBandSegments * kBandRings;
        NQPrimitive* band = NewPrimitive(NQPRIM_TRIANGLES, count, (kBandRings - 1) * kBandSegments * 6, false);
        // The struct is copied into outer and then freed, along with its texture coordinates,
        // which the band does not use.
        outer = *band;
        NQFree(band->data.trianglearray.texcoord);
        outer.data.trianglearray.texcoord = nullptr;
        NQFree(band);
        outer.data.trianglearray.colour = NewColours(count);
        outer.material = outerMaterial;
        uint16_t* index = outer.data.trianglearray.index;
        for (int i = 0; i + 1 < kBandRings; ++i) {
            for (int j = 0; j < kBandSegments; ++j) {
                const int v = kBandSegments * i + j, w = v + kBandSegments;
                // The modulo wraps the last segment back to vertex 0 of the ring, which closes the
                // band.
                const int vNext = kBandSegments * i + (j + 1) % kBandSegments, wNext = vNext + kBandSegments;
                const uint16_t two[6] = {uint16_t(v), uint16_t(w), uint16_t(vNext),
                                         uint16_t(vNext), uint16_t(w), uint16_t(wNext)};
                memcpy(index, two, sizeof two);
                index += 6;
            }
        }
    }
    const float radius = 1.01f * outerRadius;
    // For example, with alpha = beta = pi/3 the step is (-pi/6 - pi/3) / 20 = -pi/40, so ring 0
    // sits at pi/3 and ring 19 at about -0.14 pi.
    const float step = (-(kPi / 2 - beta) - alpha) / float(kBandRings);
    float* vertex = outer.data.trianglearray.vertex;
    for (int i = 0; i < kBandRings; ++i) {
        const float lat = alpha + float(i) * step;
        for (int j = 0; j < kBandSegments; ++j, vertex += 3) {
            const float phi = 2 * kPi * float(j) / float(kBandSegments);
            vertex[0] = radius * std::cos(phi) * std::cos(lat);
            vertex[1] = radius * std::sin(lat);
            vertex[2] = radius * std::sin(phi) * std::cos(lat);
        }
    }
}

void PlanetAtmosphere::SetOrientation(const Quaternion& q)
{
    innerOrientation = q;
    // The band frame turns +y toward the current position, so it reflects the last SetPosition
    // call.
    QuatFromGVectors(&bandOrientation, GVector{0, 1, 0}, NormalizeOrZero(position));
}

void PlanetAtmosphere::SetLights(const GVector& point1, const GVector& c1, const GVector& point2,
                                 const GVector& c2)
{
    light1 = point1;
    colour1 = c1;
    light2 = point2;
    colour2 = c2;
    // Only light1 and colour1 reach ColourShell; the second light is only stored.
    ComputeColours();
}

void PlanetAtmosphere::ComputeColours()
{
    built = 1;
    OpticalDepthTable table;
    // A new depth table is built on every call from the current radii and scale depths.
    table.Build(innerRadius, outerRadius, rayleighScaleDepth, mieScaleDepth);
    ColourShell(table, innerOrientation, &inner);
    ColourShell(table, bandOrientation, &outer);
    // Register runs after colouring, so the remade buffers use the new colours.
    Register(innerMesh, &inner, innerFx);
    Register(outerMesh, &outer, outerFx);
}

void PlanetAtmosphere::ColourShell(const OpticalDepthTable& table, const Quaternion& q, NQPrimitive* shell)
{
    float* colours = shell->data.trianglearray.colour;
    const float* vertices = shell->data.trianglearray.vertex;
    if (!colours || !vertices)
        return;
    // Colours are zeroed first, so an early return leaves the shell black with alpha 0.
    std::fill(colours, colours + 4 * size_t(shell->count), 0.0f);
    const GVector toLight = light1 - position;
    // There is no scattering when the light lies inside the outer sphere or is dim; for example,
    // colour (0.3, 0, 0) has squared length 0.09 and is skipped.
    if (LengthSquared(toLight) <= outerRadius * outerRadius || LengthSquared(colour1) < 0.1f)
        return;
    Matrix3 m;
    QuatToMatrix3(&m, q);
    const GVector p = MatrixTimes(m, position);
    // lightDirection is a member that Scatter reads, so it must be set before the loop.
    lightDirection = MatrixTimes(m, NormalizeOrZero(toLight));
    const float light[3] = {colour1.x, colour1.y, colour1.z};
    for (int v = 0; v < shell->count; ++v) {
        float c[3];
        Scatter(table, p, GVector{vertices[3 * v], vertices[3 * v + 1], vertices[3 * v + 2]}, c);
        float* out = colours + 4 * v;
        for (int k = 0; k < 3; ++k) {
            const float value = out[k] + c[k] * light[k];
            // NaN and values above 1 become 1.
            out[k] = std::isnan(value) || value > 1.0f ? 1.0f : value;
        }
        out[3] = 1.0f;
    }
}

void PlanetAtmosphere::Scatter(const OpticalDepthTable& table, const GVector& p, const GVector& v,
                               float out[3]) const
{
    const float r = innerRadius, s = scale;
    // cam is the camera relative to the planet centre in the shell frame; d points from the camera
    // to the vertex.
    GVector cam = -p;
    const GVector ray = v - cam;
    float far = Length(ray);
    const GVector d = ray * (1.0f / far);
    const float b = 2.0f * Dot(cam, d);
    const float det = std::max(0.0f, b * b - 4.0f * (Dot(cam, cam) - outerRadius * outerRadius));
    // near is where the view ray enters the outer sphere; at or behind the camera means the camera
    // is already inside.
    const float near = (-b - std::sqrt(det)) / 2.0f;
    bool above = true;
    float camera[4] = {0, 0, 0, 0};
    if (near <= 0.0f) {
        const float hc = Length(cam);
        // above says whether the camera is higher than the vertex; both lookups then run along -d,
        // so the camera and sample depths share one direction.
        above = hc >= Length(v);
        table.Interpolate((hc - r) * s, 0.5f - Dot(above ? -d : d, cam) / hc * 0.5f, camera);
    } else {
        // From outside, the march starts at the entry point and the camera depths stay 0.
        cam += d * near;
        far -= near;
    }
    out[0] = out[1] = out[2] = 0.0f;
    if (far <= kTiny)
        return;
    const float segment = far / float(samples), scaled = segment * s;
    // Samples sit at segment midpoints; for example, far 2 with 4 samples puts them at 0.25, 0.75,
    // 1.25 and 1.75 along d.
    GVector q = cam + d * (segment * 0.5f);
    float sumR[3] = {0, 0, 0}, sumM[3] = {0, 0, 0};
    for (int n = 0; n < samples; ++n) {
        const float hq = Length(q), x = (hq - r) * s;
        float lightDepth[4], sampleDepth[4];
        table.Interpolate(x, 0.5f - Dot(lightDirection, q) / hq * 0.5f, lightDepth);
        if (lightDepth[0] < kTiny)
            continue;  // in the planet's shadow; the point stays where it is
        const float densityR = scaled * lightDepth[0], densityM = scaled * lightDepth[2];
        table.Interpolate(x, 0.5f - Dot(above ? -d : d, q) / hq * 0.5f, sampleDepth);
        // The light depth plus the depth between camera and sample, taken as the difference of two
        // table lookups, gives the total depth.
        float depthR = lightDepth[1] + (above ? sampleDepth[1] - camera[1] : camera[1] - sampleDepth[1]);
        float depthM = lightDepth[3] + (above ? sampleDepth[3] - camera[3] : camera[3] - sampleDepth[3]);
        depthR *= kr4pi;
        depthM *= km4pi;
        for (int c = 0; c < 3; ++c) {
            const float attenuation = std::exp(-depthR / wavelength4[c] - depthM);
            sumR[c] += densityR * attenuation;
            sumM[c] += densityM * attenuation;
        }
        q += d * segment;
    }
    // mu is the cosine between the light and the reversed view ray; mu = 0 gives phaseR 0.75 and
    // mu = 1 gives 1.5.
    const float mu = -Dot(d, lightDirection), mu2 = mu * mu, g2 = g * g;
    const float phaseR = 0.75f * (1.0f + mu2);
    const float phaseM = 1.5f * ((1.0f - g2) / (2.0f + g2)) * (1.0f + mu2) / std::pow(1.0f + g2 - 2.0f * g * mu, 1.5f);
    for (int c = 0; c < 3; ++c)
        out[c] = sumR[c] * kr * eSun * phaseR / wavelength4[c] + sumM[c] * km * eSun * phaseM;
}

// The first time the shell joins its mesh and the mesh is registered; later
// the buffers are made again from the new colours.
void PlanetAtmosphere::Register(AtmosphereMesh* mesh, NQPrimitive* shell, FXMaterial* fx)
{
    // A shell without vertices, such as the band before SetPosition, is skipped.
    if (!shell->data.trianglearray.vertex)
        return;
    if (!mesh->m_opaque.empty() || !mesh->m_second.empty()) {
        mesh->ReleaseBuffers();
        mesh->CreateBuffers();
        return;
    }
    mesh->AddPrimitive(shell, nullptr, nullptr, nullptr, fx);
    mesh->CreateBuffers();
    char name[64];
    MeshName(mesh, name, sizeof name);
    AddNamedMesh(mesh, name);
}

void PlanetAtmosphere::DrawShell(NQGL* gl, const Quaternion& q, AtmosphereMesh* mesh, FXMaterial* fx)
{
    gl->PushMatrix();
    gl->RotateQuaternion(&q);
    const int kind = gl->GetState(NQGL_STATE_RENDER_MODE);
    if (fx) {
        // Nothing is drawn when pass 0 of the effect fails to begin.
        if (fx->BeginPass(gl, 0, kind, false)) {
            mesh->Draw(gl, 1);
            fx->EndPass(gl, kind);
        }
    } else {
        const std::vector<NQOPrimitive*>& list = mesh->m_second;
        // Without an effect, the engine material of the first binding in m_second is set.
        if (!list.empty() && list.front()->primitive->material)
            gl->SetMaterial(list.front()->primitive->material->LoadTextures());
        mesh->Draw(gl, 1);
    }
    gl->PopMatrix();
}

void PlanetAtmosphere::Render(NQGL* gl, int pass)
{
    // Only pass 0 draws, and never in glow mode.
    if (pass != 0 || gl->GetState(NQGL_STATE_RENDER_MODE) == NQGL_RENDER_GLOW)
        return;
    NQSupervisor* sv = CurrentSupervisor();
    GVector eye, look, up;
    gl->GetCamera(2, &eye, &look, &up);
    // Adding the eye point turns the camera-relative position into the centre used for culling and
    // placement.
    const GVector at = eye + position;
    if (!sv || !SphereInFrustum(sv->m_frustum, &at, outerRadius))
        return;
    gl->PushMatrix();
    // Resetting the matrix places the shells at at whatever the caller's transform; the push and
    // pop restore it.
    gl->LoadIdentity();
    gl->Translate(&at);
    DrawShell(gl, innerOrientation, innerMesh, innerFx);
    DrawShell(gl, bandOrientation, outerMesh, outerFx);
    gl->PopMatrix();
}
