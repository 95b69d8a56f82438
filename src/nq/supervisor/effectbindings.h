// What the program effects read of other engine parts:
//
//   - the shadow binding, the cascade values and the shadow console values
//     of the shadow maps (supershadow.cpp fills them), and the engine-wide
//     depth-texture binding of the frame passes;
//   - the client's render scale (a stand-in: 1.0).
//
// Threads: the game thread, and the shadow workers while they draw; the
// values here are written only by the game thread while no worker draws.
#pragma once

#include <cstdint>

#include "nq/utils/gvector.h"
#include "nq/utils/matrix4.h"

struct NQTexture;

// ---------------------------------------------------------------------------
// Shadow maps and frame passes

// What programs read of the shadow maps. Until the shadow maps exist: no
// target slots, no cascades, the default split distances, identity light
// matrices, zero scales and offsets.
struct NQShadowBinding {
    NQTexture** targets;          // the shadow texture slots; none while shadows are off
    int cascadeCount;             // 0 before shadow maps exist, then 4
    const float* splitDistances;  // four
    const Matrix4* lightMatrices; // four
    const GVector* scales;        // four
    const GVector* offsets;       // four
};
NQShadowBinding* GetShadowBinding();

// The shadow console variables, with their initial values: the renderer's
// own storage, which the client registers. The fourth split distance has no
// variable; a distance of 0 or less ends the list of active cascades.
struct NQShadowConsole {
    int rdoshadows = 1;
    float rcascadeblend = 0.35f;
    float rminshadowattenuation = 0.35f;
    float rlightbleedfactor = 0.35f;
    float rshadowbias[4] = {0.005f, 0.003f, 0.003f, 0.01f};
    float rpoissonblur[4] = {1300, 2000, 2500, 3000};
    int rblurshadow = 0;
    int freezefrustums = 0;
    int rshowshadowmaps = 0;
    uint32_t rshadowmapsize = 1024;
    float splitDistances[4] = {100, 500, 3000, 20000};  // "rcasecadistance0" to 2, then fixed
};
NQShadowConsole* GetShadowConsole();

// The per-cascade values of the shadow pass: the light matrices, scales and
// offsets the binding points at, and the cached half sizes of the cascade
// boxes (0: not computed yet).
struct NQShadowCascades {
    Matrix4 lightMatrices[4];
    GVector scales[4];
    GVector offsets[4];
    float radii[4];
};
NQShadowCascades* GetShadowCascades();

// The engine-wide depth-texture binding; nothing in the engine fills it.
NQTexture*& DepthTextureBinding();

// ---------------------------------------------------------------------------
// Client

// The head-mounted display's render scale: 1.0 on this platform.
float VRGetRenderScale();
