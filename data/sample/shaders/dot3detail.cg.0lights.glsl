// The variant the engine asks for where no local lights are drawn: this
// program lights by light 0 and the ambient colour alone, as the full one.
// Bump-mapped material with two texture sets: the normal map (Dot3Texture,
// normals packed into 0..1) bent by a finer detail normal map
// (DetailNormalTexture, at eight times the base's scale), lit by light 0 in
// tangent space, over the base texture and the ambient colour. Light and
// eye come in object space (light0VecO, eyePosO); the fog variant fades to
// the fog colour (foginfo: density, start, end, 1 / (end - start)).
#ifdef VERTEX
in vec3 nq_Position;
in vec3 nq_Normal;
in vec2 nq_TexCoord;
in vec3 nq_Tangent;
in vec3 nq_Binormal;
uniform mat4 ModelViewProj_matrix;
uniform vec3 light0VecO;
#ifdef FOG
uniform vec4 foginfo;
#endif
out vec2 texCoord;
out vec3 lightT;
out float fog;
void main()
{
    gl_Position = ModelViewProj_matrix * vec4(nq_Position, 1.0);
    vec3 l = normalize(light0VecO);
    lightT = vec3(dot(l, nq_Tangent), dot(l, nq_Binormal), dot(l, nq_Normal));
    texCoord = nq_TexCoord;
#ifdef FOG
    fog = clamp((foginfo.z - gl_Position.w) * foginfo.w, 0.0, 1.0);
#else
    fog = 1.0;
#endif
}
#endif
#ifdef FRAGMENT
uniform sampler2D BaseTexture;
uniform sampler2D Dot3Texture;
uniform sampler2D DetailNormalTexture;
uniform vec4 SomeColor;
uniform vec3 AmbientColor;
uniform vec3 Light0Color;
#ifdef FOG
uniform vec4 FogColor;
#endif
in vec2 texCoord;
in vec3 lightT;
in float fog;
out vec4 nq_FragColor;
void main()
{
    vec3 n = texture(Dot3Texture, texCoord).xyz * 2.0 - 1.0;
    vec3 detail = texture(DetailNormalTexture, texCoord * 8.0).xyz * 2.0 - 1.0;
    n = normalize(vec3(n.xy + detail.xy, n.z * detail.z));
    vec3 light = AmbientColor + max(dot(n, normalize(lightT)), 0.0) * Light0Color;
    vec4 c = SomeColor * texture(BaseTexture, texCoord);
    c.rgb *= light;
#ifdef FOG
    c.rgb = mix(FogColor.rgb, c.rgb, fog);
#endif
    nq_FragColor = c;
}
#endif
