// The variant the engine asks for where no local lights are drawn; this
// program uses no lights, so it is the full one.
// The glow pass: four taps of the glow target at the offsets T0..T3, each
// weighted (W0..W3) and offset in colour (o0..o3).
#ifdef VERTEX
in vec3 nq_Position;
in vec2 nq_TexCoord;
uniform mat4 ModelViewProj_matrix;
uniform vec2 T0_Offset;
uniform vec2 T1_Offset;
uniform vec2 T2_Offset;
uniform vec2 T3_Offset;
out vec2 tap[4];
void main()
{
    gl_Position = ModelViewProj_matrix * vec4(nq_Position, 1.0);
    tap[0] = nq_TexCoord + T0_Offset;
    tap[1] = nq_TexCoord + T1_Offset;
    tap[2] = nq_TexCoord + T2_Offset;
    tap[3] = nq_TexCoord + T3_Offset;
}
#endif
#ifdef FRAGMENT
uniform sampler2D T0;
uniform vec4 W0;
uniform vec4 W1;
uniform vec4 W2;
uniform vec4 W3;
uniform vec4 o0;
uniform vec4 o1;
uniform vec4 o2;
uniform vec4 o3;
in vec2 tap[4];
out vec4 nq_FragColor;
void main()
{
    nq_FragColor = (texture(T0, tap[0]) + o0) * W0 + (texture(T0, tap[1]) + o1) * W1 +
                   (texture(T0, tap[2]) + o2) * W2 + (texture(T0, tap[3]) + o3) * W3;
}
#endif
