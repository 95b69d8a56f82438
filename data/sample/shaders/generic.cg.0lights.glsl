// The material program for drivers and settings without shader lights:
// instanced and textured, lit by the ambient colour and the material's own
// illumination only; the fog variant fades to the fog colour.
#ifdef VERTEX
in vec3 nq_Position;
in vec2 nq_TexCoord;
uniform mat4 View_matrix;
uniform mat4 Proj_matrix;
uniform mat4 Model_matrix_array[32];
uniform vec4 diffuseMaterial;
uniform vec3 illumMaterial;
uniform vec3 ambientcolor;
#ifdef FOG
uniform vec4 foginfo;
#endif
out vec2 texCoord;
out vec4 colour;
out float fog;
void main()
{
    vec4 view = View_matrix * (Model_matrix_array[gl_InstanceID] * vec4(nq_Position, 1.0));
    gl_Position = Proj_matrix * view;
    colour = vec4(diffuseMaterial.rgb * ambientcolor + illumMaterial, diffuseMaterial.a);
    texCoord = nq_TexCoord;
#ifdef FOG
    fog = clamp((foginfo.z - abs(view.z)) * foginfo.w, 0.0, 1.0);
#else
    fog = 1.0;
#endif
}
#endif
#ifdef FRAGMENT
uniform sampler2D BaseTexture;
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
#ifdef FOG
    c.rgb = mix(FogColor.rgb, c.rgb, fog);
#endif
    nq_FragColor = c;
}
#endif
