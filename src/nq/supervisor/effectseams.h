// What the program effects read of engine parts that come later, each behind
// a named stand-in that the owning part replaces:
//
//   - the shadow binding and the shadow console values of the shadow maps,
//     and the engine-wide depth-texture binding of the frame passes;
//   - the client's render scale.
//
// Threads: the game thread, and the shadow workers while they draw; the
// values here are written only by the game thread while no worker draws.
#pragma once

#include "nq/utils/gvector.h"
#include "nq/utils/matrix4.h"

struct NQTexture;

// ---------------------------------------------------------------------------
// Shadow maps and frame passes

// What programs read of the shadow maps. Stand-in: no target slots, no
// cascades, the default split distances, identity light matrices, zero
// scales and offsets.
struct NQShadowBinding {
    NQTexture** targets;          // the shadow texture slots; none while shadows are off
    int cascadeCount;             // 0 before shadow maps exist, then 4
    const float* splitDistances;  // four
    const Matrix4* lightMatrices; // four
    const GVector* scales;        // four
    const GVector* offsets;       // four
};
NQShadowBinding* GetShadowBinding();

// The shadow console variables the programs read, with their initial values.
struct NQShadowConsole {
    int rdoshadows = 1;
    float rcascadeblend = 0.35f;
    float rminshadowattenuation = 0.35f;
    float rlightbleedfactor = 0.35f;
    float rshadowbias[4] = {0.005f, 0.003f, 0.003f, 0.01f};
    float rpoissonblur[4] = {1300, 2000, 2500, 3000};
};
NQShadowConsole* GetShadowConsole();

// The engine-wide depth-texture binding; nothing in the engine fills it.
NQTexture*& DepthTextureBinding();

// ---------------------------------------------------------------------------
// Client

// The head-mounted display's render scale: 1.0 on this platform.
float VRGetRenderScale();
