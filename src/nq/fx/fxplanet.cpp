#include "nq/fx/fxplanet.h"

#include <cstring>

BackdropObject::BackdropObject() : position{0, 0, 0}, orientation{0, 0, 0, 1}, spin{0, 0, 0} {}
NQObject* BackdropObject::Clone() { return nullptr; }
void BackdropObject::Animate(float) {}
void BackdropObject::AddPost(int kind) { NQObject::AddPost(kind); }
void BackdropObject::RemovePost(int kind) { NQObject::RemovePost(kind); }
bool BackdropObject::BeginPlaced(NQGL*, float) { return false; }

Planet::Planet(const char*, const char*, const float*, int, int, float r, int, int, int)
    : mesh(nullptr), radius(r), fxmaterial(nullptr)
{
    memset(&primitive, 0, sizeof primitive);
}
Planet::~Planet() {}
void Planet::Render(NQGL*, int) {}

PlanetRing::PlanetRing(const char*, const float*, int, float r1, float r2)
    : mesh(nullptr), firstRadius(r2), secondRadius(r1), fxmaterial(nullptr)
{
    memset(&primitive, 0, sizeof primitive);
}
PlanetRing::~PlanetRing() {}
void PlanetRing::Render(NQGL*, int) {}

BGMesh::BGMesh(const char*, const char*) : mesh(nullptr) {}
BGMesh::~BGMesh() {}
void BGMesh::Render(NQGL*, int) {}

size_t BackdropTextureCount() { return 0; }
bool BackdropTexturesHold(const NQTexture*) { return false; }
void ReleaseBackdropTextures() {}
