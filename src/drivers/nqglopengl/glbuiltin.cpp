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

// The alpha test of every 3D draw: nq_AlphaFunc 0 off, else 1 plus the
// comparison (0 never, 1 less, 2 equal, 3 less or equal, 4 greater, 5 not
// equal, 6 greater or equal, 7 always) of a fragment's alpha with
// nq_AlphaRef; a fragment that fails is dropped.
#define NQ_ALPHA_TEST \
"uniform int nq_AlphaFunc;\n" \
"uniform float nq_AlphaRef;\n" \
"bool nq_AlphaPasses(float a)\n" \
"{\n" \
"    float r = nq_AlphaRef;\n" \
"    switch (nq_AlphaFunc - 1) {\n" \
"    case 0: return false;\n" \
"    case 1: return a < r;\n" \
"    case 2: return a == r;\n" \
"    case 3: return a <= r;\n" \
"    case 4: return a > r;\n" \
"    case 5: return a != r;\n" \
"    case 6: return a >= r;\n" \
"    default: return true;\n" \
"    }\n" \
"}\n"

const char kAlphaTestWrapper[] = "\n#undef main\n" NQ_ALPHA_TEST R"(
void main()
{
    nq_ProgramMain();
    if (!nq_AlphaPasses(nq_FragColor.a))
        discard;
}
)";

// nq_Fog: start, end, density, and 1 while fog is on; nq_FogMode 2
// exponential by the density, any other linear from start to end (the
// engine's own fog, mode 1, is given by start and end). Point sprites take
// their size in world units from nq_TexCoord2.x.
//
// Two texture stages combine the lit colour (diffuse) and the textures as
// the fixed-function stages do: per stage a colour and an alpha operation
// (nq_StageOp: colour 0, alpha 0, colour 1, alpha 1) over two arguments
// each (nq_StageArgs[stage]: colour 1, colour 2, alpha 1, alpha 2), with
// the operation and argument codes of the Direct3D 9 texture stages.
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
uniform sampler2D nq_Texture1;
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
uniform int nq_StageOp[4];
uniform ivec4 nq_StageArgs[2];
uniform vec4 nq_TextureFactor;
uniform vec4 nq_StageConstant[2];
in vec3 normal;
in vec2 texCoord;
in vec4 colour;
in float depth;
out vec4 nq_FragColor;
)" NQ_ALPHA_TEST R"(
vec4 StageArg(int code, vec4 diffuse, vec4 current, vec4 texel, vec4 constant)
{
    int which = code & 15;
    vec4 v = which == 0 ? diffuse : which == 2 ? texel : which == 3 ? nq_TextureFactor
           : which == 6 ? constant : current;
    if ((code & 16) != 0)
        v = 1.0 - v;
    if ((code & 32) != 0)
        v = vec4(v.a);
    return v;
}
vec4 StageOp(int op, vec4 a, vec4 b, vec4 diffuse, vec4 current, vec4 texel)
{
    switch (op) {
    case 2: return a;
    case 3: return b;
    case 5: return clamp(a * b * 2.0, 0.0, 1.0);
    case 6: return clamp(a * b * 4.0, 0.0, 1.0);
    case 7: return clamp(a + b, 0.0, 1.0);
    case 8: return clamp(a + b - 0.5, 0.0, 1.0);
    case 9: return clamp((a + b - 0.5) * 2.0, 0.0, 1.0);
    case 10: return clamp(a - b, 0.0, 1.0);
    case 11: return clamp(a + b - a * b, 0.0, 1.0);
    case 12: return mix(b, a, diffuse.a);
    case 13: return mix(b, a, texel.a);
    case 14: return mix(b, a, nq_TextureFactor.a);
    case 16: return mix(b, a, current.a);
    default: return a * b;
    }
}
vec4 Stage(int stage, vec4 diffuse, vec4 current, vec4 texel)
{
    int colourOp = nq_StageOp[2 * stage], alphaOp = nq_StageOp[2 * stage + 1];
    ivec4 args = nq_StageArgs[stage];
    vec4 k = nq_StageConstant[stage];
    vec3 rgb = StageOp(colourOp, StageArg(args.x, diffuse, current, texel, k),
                       StageArg(args.y, diffuse, current, texel, k), diffuse, current, texel).rgb;
    float a = alphaOp == 1 ? current.a
            : StageOp(alphaOp, StageArg(args.z, diffuse, current, texel, k),
                      StageArg(args.w, diffuse, current, texel, k), diffuse, current, texel).a;
    return vec4(rgb, a);
}
void main()
{
    vec4 diffuse = colour;
    if (nq_Lit != 0) {
        vec3 n = normalize(normal);
        vec3 light = nq_Ambient;
        for (int i = 0; i < nq_LightCount; ++i)
            light += max(dot(n, nq_LightDirection[i]), 0.0) * nq_LightColour[i];
        diffuse.rgb *= mix(light, vec3(1.0), clamp(nq_Illumination, 0.0, 1.0));
    }
    vec2 at = nq_Points != 0 ? gl_PointCoord : texCoord;
    vec4 c = diffuse;
    if (nq_StageOp[0] != 1) {
        c = Stage(0, diffuse, diffuse, texture(nq_Texture, at));
        if (nq_StageOp[2] != 1)
            c = Stage(1, diffuse, c, texture(nq_Texture1, at));
    }
    if (!nq_AlphaPasses(c.a))
        discard;
    if (nq_Fog.w > 0.0) {
        float d = abs(depth);
        float f = nq_FogMode == 2 ? exp(-nq_Fog.z * d) : (nq_Fog.y - d) / max(nq_Fog.y - nq_Fog.x, 0.000001);
        c.rgb = mix(nq_FogColour.rgb, c.rgb, clamp(f, 0.0, 1.0));
    }
    nq_FragColor = c;
}
#endif
)";

}  // namespace nqglopengl
