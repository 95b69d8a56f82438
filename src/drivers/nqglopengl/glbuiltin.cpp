// Sources of the OpenGL driver's own programs (glbuiltin.h).
#include "drivers/nqglopengl/glbuiltin.h"

namespace nqglopengl {

// Positions are target pixels, x right and y down.
const char kScreenProgram[] = R"(
#ifdef VERTEX
in vec3 nq_Position;
in vec2 nq_TexCoord;
in vec4 nq_Color;
uniform vec2 nq_TargetSize;
uniform vec2 nq_Offset;
out vec2 texCoord;
out vec4 colour;
void main()
{
    vec2 at = nq_Position.xy + nq_Offset;
    gl_Position = vec4(2.0 * at.x / nq_TargetSize.x - 1.0, 1.0 - 2.0 * at.y / nq_TargetSize.y, 0.0, 1.0);
    texCoord = nq_TexCoord;
    colour = nq_Color;
}
#endif
#ifdef FRAGMENT
uniform sampler2D nq_Texture;
in vec2 texCoord;
in vec4 colour;
out vec4 nq_FragColor;
void main()
{
    nq_FragColor = colour * texture(nq_Texture, texCoord);
}
#endif
)";

// nq_Fog: start, end, density, and 1 while fog is on; nq_FogMode 1
// exponential, 2 squared exponential, any other linear. Point sprites take
// their size in world units from nq_TexCoord2.x.
const char kSceneProgram[] = R"(
#ifdef VERTEX
in vec3 nq_Position;
in vec3 nq_Normal;
in vec2 nq_TexCoord;
in vec2 nq_TexCoord2;
in vec4 nq_Color;
uniform mat4 nq_World;
uniform mat4 nq_View;
uniform mat4 nq_Projection;
uniform float nq_PointScale;
out vec3 normal;
out vec2 texCoord;
out vec4 colour;
out float depth;
void main()
{
    vec4 view = nq_View * (nq_World * vec4(nq_Position, 1.0));
    gl_Position = nq_Projection * view;
    gl_PointSize = max(1.0, nq_TexCoord2.x * nq_PointScale / max(gl_Position.w, 0.0001));
    normal = mat3(nq_World) * nq_Normal;
    texCoord = nq_TexCoord;
    colour = nq_Color;
    depth = view.z;
}
#endif
#ifdef FRAGMENT
uniform sampler2D nq_Texture;
uniform int nq_Lit;
uniform int nq_Points;
uniform vec3 nq_Ambient;
uniform int nq_LightCount;
uniform vec3 nq_LightDirection[8];
uniform vec3 nq_LightColour[8];
uniform float nq_Illumination;
uniform int nq_FogMode;
uniform vec4 nq_Fog;
uniform vec4 nq_FogColour;
in vec3 normal;
in vec2 texCoord;
in vec4 colour;
in float depth;
out vec4 nq_FragColor;
void main()
{
    vec4 c = colour * texture(nq_Texture, nq_Points != 0 ? gl_PointCoord : texCoord);
    if (nq_Lit != 0) {
        vec3 n = normalize(normal);
        vec3 light = nq_Ambient;
        for (int i = 0; i < nq_LightCount; ++i)
            light += max(dot(n, nq_LightDirection[i]), 0.0) * nq_LightColour[i];
        c.rgb *= mix(light, vec3(1.0), clamp(nq_Illumination, 0.0, 1.0));
    }
    if (nq_Fog.w > 0.0) {
        float d = abs(depth);
        float f = nq_FogMode == 1 ? exp(-nq_Fog.z * d)
                : nq_FogMode == 2 ? exp(-(nq_Fog.z * d) * (nq_Fog.z * d))
                : (nq_Fog.y - d) / max(nq_Fog.y - nq_Fog.x, 0.000001);
        c.rgb = mix(nq_FogColour.rgb, c.rgb, clamp(f, 0.0, 1.0));
    }
    nq_FragColor = c;
}
#endif
)";

}  // namespace nqglopengl
