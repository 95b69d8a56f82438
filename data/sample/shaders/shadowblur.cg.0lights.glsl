// The variant the engine asks for where no local lights are drawn; this
// program uses no lights, so it is the full one.
// Softens a shadow map: the mean of a 3 x 3 block of texels (TexelSize is
// one texel in texture coordinates), drawn over a screen quad.
#ifdef VERTEX
in vec3 nq_Position;
in vec2 nq_TexCoord;
out vec2 texCoord;
void main()
{
    gl_Position = vec4(nq_Position.xy, 0.0, 1.0);
    texCoord = nq_TexCoord;
}
#endif
#ifdef FRAGMENT
uniform sampler2D BaseTexture;
uniform vec2 TexelSize;
in vec2 texCoord;
out vec4 nq_FragColor;
void main()
{
    vec4 sum = vec4(0.0);
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            sum += texture(BaseTexture, texCoord + vec2(x, y) * TexelSize);
    nq_FragColor = sum / 9.0;
}
#endif
