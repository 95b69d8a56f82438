#include "nq/fx/fxskybox.h"

#include <cstring>

SkyBox::SkyBox(const char*, int b, int v, float s)
    : mesh(nullptr), size(s), listName(nullptr), blend(b), orientation{0, 0, 0, 1}, vflip(v)
{
    memset(faces, 0, sizeof faces);
}
SkyBox::~SkyBox() {}
uint32_t SkyBox::BlendCode(int) { return 12; }
NQObject* SkyBox::Clone() { return nullptr; }
void SkyBox::Animate(float) {}
void SkyBox::Draw(NQGL*) {}
void SkyBox::Render(NQGL*, int) {}
void SkyBox::AddPost(int kind) { NQObject::AddPost(kind); }
void SkyBox::RemovePost(int kind) { NQObject::RemovePost(kind); }
void SkyBox::SetSize(float s) { size = s; }
void SkyBox::SetTexture(const char*) {}
void SkyBox::SetTargets(NQTexture* const[SKY_FACES]) {}
void SkyBox::SetColor(float, float, float, float) {}
