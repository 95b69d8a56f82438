// Sources of the OpenGL driver's own programs (glbuiltin.h).
#include "drivers/nqglopengl/glbuiltin.h"

namespace nqglopengl {

// Positions are target pixels, x right and y down. The program blends over the target itself, reading the
// target's pixel in floats and writing the result once, so a blended pixel
// rounds as the headless pictures do (fixed-point blending misses them by
// one step).
const char kScreenProgram[] = R"(
#ifdef VERTEX
in vec3 nq_Position;
in vec2 nq_TexCoord;
in vec4 nq_Color;
uniform vec2 nq_TargetSize;
out vec2 texCoord;
out vec4 colour;
void main()
{
    vec2 at = nq_Position.xy;
    gl_Position = vec4(2.0 * at.x / nq_TargetSize.x - 1.0, 1.0 - 2.0 * at.y / nq_TargetSize.y, 0.0, 1.0);
    texCoord = nq_TexCoord;
    colour = nq_Color;
}
#endif
#ifdef FRAGMENT
uniform sampler2D nq_Texture;
uniform sampler2D nq_Target;
uniform int nq_Exact;
uniform vec2 nq_Corner[3];
uniform vec4 nq_CornerColour[3];
uniform vec2 nq_CornerTexCoord[3];
in vec2 texCoord;
in vec4 colour;
out vec4 nq_FragColor;
void main()
{
    vec2 texCoord = texCoord;
    vec4 colour = colour;
    if (nq_Exact != 0) {
        // One triangle drawn over its bounding box: the pixels whose centres
        // lie inside it or on an edge, its values interpolated here.
        vec2 p = gl_FragCoord.xy;
        vec3 w;
        for (int i = 0; i < 3; ++i) {
            vec2 a = nq_Corner[(i + 1) % 3], b = nq_Corner[(i + 2) % 3];
            w[i] = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        }
        float area = w.x + w.y + w.z;
        if (area == 0.0 || any(lessThan(w * sign(area), vec3(0.0))))
            discard;
        w /= area;
        colour = w.x * nq_CornerColour[0] + w.y * nq_CornerColour[1] + w.z * nq_CornerColour[2];
        texCoord = w.x * nq_CornerTexCoord[0] + w.y * nq_CornerTexCoord[1] + w.z * nq_CornerTexCoord[2];
    }
    // Nearest texel, coordinates wrapped; a sample a hair before a texel
    // edge takes the texel after it, so interpolation error never picks.
    ivec2 size = textureSize(nq_Texture, 0);
    ivec2 t = ivec2((texCoord - floor(texCoord)) * vec2(size) + 0.001);
    t = ivec2(t.x >= size.x ? t.x - size.x : t.x, t.y >= size.y ? t.y - size.y : t.y);
    vec4 c = colour * texelFetch(nq_Texture, t, 0);
    float a = clamp(c.a, 0.0, 1.0);
    if (!(a > 0.0))
        discard;
    vec4 d = texelFetch(nq_Target, ivec2(gl_FragCoord.xy), 0);
    vec4 blended = vec4(c.rgb * a + d.rgb * (1.0 - a), a + d.a * (1.0 - a));
    // Halves round up, where the conversion to bytes would round to even.
    nq_FragColor = floor(clamp(blended, 0.0, 1.0) * 255.0 + 0.5) / 255.0;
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
