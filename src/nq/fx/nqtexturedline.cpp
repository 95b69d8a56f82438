// Textured and lightning lines (body follows).
#include "nq/fx/nqtexturedline.h"

NQTexturedLine::NQTexturedLine(NQMaterial*, const GVector&, const GVector&, float) {}
NQTexturedLine::NQTexturedLine(NQMaterial*, const GVector&, const GVector&, int, float) {}
NQTexturedLine::NQTexturedLine(NQMaterial*, const GVector*, unsigned, float) {}
NQTexturedLine::~NQTexturedLine() {}
NQObject* NQTexturedLine::Clone() { return nullptr; }
void NQTexturedLine::Animate(float) {}
void NQTexturedLine::Render(NQGL*, int) {}
void NQTexturedLine::SetEndpoints(const GVector&, const GVector&, int) {}
NQLightningLine::NQLightningLine(NQMaterial* m, const GVector& a, const GVector& b, int s, float w, float j)
    : NQTexturedLine(m, a, b, s, w), jitter(j), start(a), end(b) {}
NQObject* NQLightningLine::Clone() { return nullptr; }
void NQLightningLine::Animate(float) {}
void NQLightningLine::SetEndpoints(const GVector&, const GVector&) {}
