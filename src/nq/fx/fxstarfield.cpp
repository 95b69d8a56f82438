#include "nq/fx/fxstarfield.h"

#include <cstring>

StarMesh::~StarMesh() {}
void StarMesh::Draw(NQGL*, int) {}
void StarMesh::CreateBuffers() {}

StarField::StarField(const char*, int count, uint32_t s, float r)
    : mesh(nullptr), positions(nullptr), colours(nullptr), texcoords(nullptr), indices(nullptr), numStars(count),
      radius(r), fileName(nullptr), seed(s), built(0), material(nullptr)
{
    memset(&primitive, 0, sizeof primitive);
}
StarField::~StarField() {}
NQObject* StarField::Clone() { return nullptr; }
void StarField::Animate(float) {}
void StarField::Render(NQGL*, int) {}
void StarField::AddPost(int kind) { NQObject::AddPost(kind); }
void StarField::RemovePost(int kind) { NQObject::RemovePost(kind); }
void StarField::Build(const char*) {}
void StarSizeFromMagnitude(float, float* size, float* brightness) { *size = *brightness = 1; }
void StarSizeFromDraw(float, float* size, float* brightness) { *size = *brightness = 1; }
