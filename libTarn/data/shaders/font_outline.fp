// Outlined font: the text colour where the fill coverage is full, the outline colour param1 in the band out to clamp(d * param0.x + param0.z).
!!ARBfp1.0
PARAM p0 = program.env[0];
PARAM outline = program.env[1];
TEMP t, a, c;
TEX t, fragment.texcoord[0], texture[0], 2D;
MAD_SAT a.x, t.w, p0.x, p0.y;
MAD_SAT a.y, t.w, p0.x, p0.z;
LRP c, a.x, fragment.color, outline;
MOV result.color.xyz, c;
MUL result.color.w, c.w, a.y;
END

#version 140
#pragma tarn_param(vertex_shader data/shaders/sprite.vp)
in vec2 fuv;
in vec4 fcolor;
uniform sampler2D tex0;
out vec4 frag;
uniform vec4 param0;
uniform vec4 param1;
void main()
{
    float d = texture(tex0, fuv).r;
    float a = clamp(d * param0.x + param0.y, 0.0, 1.0);
    float b = clamp(d * param0.x + param0.z, 0.0, 1.0);
    vec4 c = mix(param1, fcolor, a);
    frag = vec4(c.rgb, c.a * b);
}
END
