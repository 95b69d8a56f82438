// The storage the effects read of the shadow maps and the frame passes, and
// the client's render scale (effectbindings.h).
#include "nq/supervisor/effectbindings.h"

namespace {

// Initialised from NQShadowConsole's own member values; the binding below points into this object,
// so later writes to it are seen through the binding.
NQShadowConsole g_shadowConsole;
// Each cascade starts with an identity light matrix (ones on the diagonal of the sixteen values)
// and zero scales, offsets and radii.
NQShadowCascades g_shadowCascades = {
    {
        {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    },
    {},
    {},
    {},
};
// No target slots and a cascade count of 0 until the shadow maps set them; the four arrays are
// addresses into the two objects above.
NQShadowBinding g_shadowBinding = {nullptr,
                                   0,
                                   g_shadowConsole.splitDistances,
                                   g_shadowCascades.lightMatrices,
                                   g_shadowCascades.scales,
                                   g_shadowCascades.offsets};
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

NQShadowCascades* GetShadowCascades()
{
    return &g_shadowCascades;
}

NQTexture*& DepthTextureBinding()
{
    return g_depthTexture;
}

float VRGetRenderScale()
{
    return 1.0f;
}
