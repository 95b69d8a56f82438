// Cascaded shadow maps: light 0 casts shadows from mesh objects through up
// to four cascades, each an orthographic view of one slice of the camera
// frustum drawn into one quadrant of the shadow atlas with the
// "shadowmaterial". The supervisor's own part (InitShadows, SetShadowMapSize,
// ClampCascadeDistances, FreeShadows) is declared in supervisor.h; the
// cascade values and the console storage are in effectbindings.h.
//
// Threads: the game thread runs RenderShadowMapsPass and WaitShadowMapsPass.
// In multithreaded mode four workers record the cascades between them, each
// into its own proxy (the master into the shadow proxy, worker k into worker
// proxy k); meanwhile they read mesh objects, light 0 and the shadow state
// without locks, and the game thread changes none of them.
#pragma once

#include "nq/supervisor/superrender.h"
#include "nq/utils/gvector.h"
#include "nq/utils/matrix4.h"

class NQGL;
class NQLight;
class NQSupervisor;
struct NQTexture;

// Mesh-object flag bit (NQ3DObject::m_flags) of the objects that cast
// shadows.
constexpr uint32_t NQ3D_CASTS_SHADOW = 8;

// Once per frame before RenderScene: computes the cascades and draws them,
// on the workers in multithreaded mode.
void RenderShadowMapsPass(NQSupervisor* sv);
// Once per frame before the flip: waits for the workers of this frame.
void WaitShadowMapsPass(NQSupervisor* sv);

// One cascade's set-up: the light matrix, and (when wanted) its scale and
// offset; computes and caches radii[index] when it is 0.
void ComputeCascade(NQSupervisor* sv, NQGL* gl, NQLight* light, int index, const Matrix4& view,
                    const float* split, float* radii, Matrix4* matrix, GVector* scale, GVector* offset);
// Stereo: the light matrices for the eye being drawn; scales and offsets
// keep the values of the frame's shadow pass.
void ComputeCascadeMatrices(NQSupervisor* sv, NQGL* gl);
// The shadow pass on gl from the camera (eye, direction).
void RenderShadowMapsWork(NQSupervisor* sv, NQGL* gl, const GVector& eye, const GVector& direction,
                          const float* split, const float* radii);
// Sets the viewport of cascade index in the atlas.
void SetCascadeViewport(NQGL* gl, int index, const float* split);
// Draws the casters of cascade index.
void RenderShadowCascade(NQSupervisor* sv, NQGL* gl, NQLight* light, int index, const GVector& eye,
                         const GVector& direction, const float* split, const float* radii);
// Two blur passes from target through scratch and back.
void BlurShadowMap(NQSupervisor* sv, NQGL* gl, NQTexture* target, NQTexture* scratch);
// The shadow casters of the pass being drawn.
NQPrimVector* CasterList();
// Number of active cascades: the leading positive split distances.
int ActiveCascades(const float* split);

// Caster order: bindings without a primitive first, then equal geometry
// together, nearest object first.
bool CompareCasters(const NQPrimPair& x, const NQPrimPair& y);

// Debug views: the atlas on screen ("rshowshadowmaps"), and the frozen
// frustum points ("freezefrustums") as lines through the frame hooks.
void DrawShadowAtlas(NQSupervisor* sv, NQGL* gl, int index);
void DrawFrozenFrustums(NQSupervisor* sv, NQGL* gl);
// The 16 frozen points of a cascade: 0-7 the slice, 8-15 the light box.
const GVector* FrozenFrustumPoints(int cascade);
