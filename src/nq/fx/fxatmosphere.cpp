#include "nq/fx/fxatmosphere.h"

#include <cstring>

void OpticalDepthTable::Build(float, float, float, float) { entries.assign(size_t(kSize) * kSize * 4, 0.0f); }
void OpticalDepthTable::Interpolate(float, float, float out[4]) const { out[0] = out[1] = out[2] = out[3] = 0; }

AtmosphereMesh::~AtmosphereMesh() {}
void AtmosphereMesh::Draw(NQGL*, int) {}
void AtmosphereMesh::CreateBuffers() {}

PlanetAtmosphere::PlanetAtmosphere(const float*, int, int, float in, float out)
    : samples(4), kr(0.0025f), kr4pi(0.031415928f), km(0.0025f), km4pi(0.031415928f), eSun(7.5f), g(-0.75f),
      innerRadius(in), outerRadius(out), scale(1.0f / (out - in)), wavelength{}, wavelength4{},
      rayleighScaleDepth(0.25f), mieScaleDepth(0.1f), lightDirection{}, position{}, innerOrientation{0, 0, 0, 1},
      bandOrientation{0, 0, 0, 1}, innerFx(nullptr), outerFx(nullptr), innerMaterial(nullptr),
      outerMaterial(nullptr), innerColours(nullptr), outerColours(nullptr), innerMesh(nullptr), outerMesh(nullptr),
      light1{}, light2{}, colour1{}, colour2{}, colour{}, built(0)
{
    memset(&inner, 0, sizeof inner);
    memset(&outer, 0, sizeof outer);
}
PlanetAtmosphere::~PlanetAtmosphere() {}
NQObject* PlanetAtmosphere::Clone() { return nullptr; }
void PlanetAtmosphere::Animate(float) {}
void PlanetAtmosphere::Render(NQGL*, int) {}
void PlanetAtmosphere::AddPost(int kind) { NQObject::AddPost(kind); }
void PlanetAtmosphere::RemovePost(int kind) { NQObject::RemovePost(kind); }
void PlanetAtmosphere::SetPosition(const GVector& p) { position = p; }
void PlanetAtmosphere::SetOrientation(const Quaternion& q) { innerOrientation = q; }
void PlanetAtmosphere::SetLights(const GVector&, const GVector&, const GVector&, const GVector&) {}
void PlanetAtmosphere::ComputeColours() {}
void PlanetAtmosphere::Scatter(const OpticalDepthTable&, const GVector&, const GVector&, float out[3]) const
{
    out[0] = out[1] = out[2] = 0;
}
void PlanetAtmosphere::ColourShell(const OpticalDepthTable&, const Quaternion&, const NQPrimitive&, float*) {}
void PlanetAtmosphere::FreeBand() {}
void AtmosphereWavelengths(const float*, float out[3]) { out[0] = out[1] = out[2] = 0.57f; }
