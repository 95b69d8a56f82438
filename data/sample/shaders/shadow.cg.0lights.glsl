// The variant the engine asks for where no local lights are drawn; this
// program uses no lights, so it is the full one.
// Shadow maps: instanced meshes drawn from the light, keeping the base
// texture's alpha so cut-out parts cast no shadow.
#ifdef VERTEX
in vec3 nq_Position;
in vec2 nq_TexCoord;
uniform mat4 ModelViewProj_matrix;
uniform mat4 Model_matrix_array[32];
out vec2 texCoord;
void main()
{
    gl_Position = ModelViewProj_matrix * (Model_matrix_array[gl_InstanceID] * vec4(nq_Position, 1.0));
    texCoord = nq_TexCoord;
}
#endif
#ifdef FRAGMENT
uniform sampler2D BaseTexture;
in vec2 texCoord;
out vec4 nq_FragColor;
void main()
{
    float a = texture(BaseTexture, texCoord).a;
    if (a < 0.5)
        discard;
    nq_FragColor = vec4(gl_FragCoord.z, gl_FragCoord.z, gl_FragCoord.z, 1.0);
}
#endif
