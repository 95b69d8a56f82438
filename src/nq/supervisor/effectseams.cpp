// Stand-ins for what the effects need of the shadow maps, the frame passes
// and the client (effectseams.h).
#include "nq/supervisor/effectseams.h"

namespace {

const float kSplitDistances[4] = {100, 500, 3000, 20000};
const Matrix4 kIdentities[4] = {
    {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
};
const GVector kZeros[4] = {};

NQShadowBinding g_shadowBinding = {nullptr, 0, kSplitDistances, kIdentities, kZeros, kZeros};
NQShadowConsole g_shadowConsole;
NQTexture* g_depthTexture = nullptr;

} // namespace

NQShadowBinding* GetShadowBinding()
{
    return &g_shadowBinding;
}

NQShadowConsole* GetShadowConsole()
{
    return &g_shadowConsole;
}

NQTexture*& DepthTextureBinding()
{
    return g_depthTexture;
}

float VRGetRenderScale()
{
    return 1.0f;
}
