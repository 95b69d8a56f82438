// Effect materials (body follows).
#include "nq/fx/fxmaterial.h"

#include "nq/utils/envelope.h"

FXMaterial::FXMaterial() {}
FXMaterial::FXMaterial(const FXInfoObject*) {}
FXMaterial::~FXMaterial() {}
FXMaterial* FXMaterial::Instance() { return this; }
void FXMaterial::Reload() {}
int FXMaterial::GetInstanceLimit(int kind) const { return kind == 1 ? instanceLimitZeroLight : instanceLimit; }
void FXMaterial::SetAge(float) {}
void FXMaterial::GetColorAtAge(float*, float) {}
void FXMaterial::SetObjectConstants(NQMeshObject*, int, NQGL*) {}
bool FXMaterial::BeginPass(NQGL*, int, int, bool) { return false; }
void FXMaterial::EndPass(NQGL*, int) {}
void SetFXShaderValueLookup(FXShaderValueLookup) {}
