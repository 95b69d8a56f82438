// The variant the engine asks for where no local lights are drawn: this
// program lights by light 0 and the ambient colour alone, as the full one.
// Detail-textured material: the base texture times a finer detail colour
// texture (at eight times the base's scale, centred on grey), lit by light
// 0 in object space and the ambient colour; the fog variant fades to the fog
// colour (foginfo: density, start, end, 1 / (end - start)).
#ifdef VERTEX
in vec3 nq_Position;
in vec3 nq_Normal;
in vec2 nq_TexCoord;
uniform mat4 ModelViewProj_matrix;
uniform vec4 diffuseMaterial;
uniform vec3 light0VecO;
uniform vec3 light0color;
uniform vec3 ambientcolor;
#ifdef FOG
uniform vec4 foginfo;
#endif
out vec2 texCoord;
out vec4 colour;
out float fog;
void main()
{
    gl_Position = ModelViewProj_matrix * vec4(nq_Position, 1.0);
    float lit = max(dot(normalize(nq_Normal), normalize(light0VecO)), 0.0);
    colour = vec4(diffuseMaterial.rgb * (ambientcolor + lit * light0color), diffuseMaterial.a);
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
uniform sampler2D DetailColorTexture;
#ifdef FOG
uniform vec4 FogColor;
#endif
in vec2 texCoord;
in vec4 colour;
in float fog;
out vec4 nq_FragColor;
void main()
{
    vec4 c = colour * texture(BaseTexture, texCoord);
    c.rgb *= texture(DetailColorTexture, texCoord * 8.0).rgb * 2.0;
#ifdef FOG
    c.rgb = mix(FogColor.rgb, c.rgb, fog);
#endif
    nq_FragColor = c;
}
#endif
