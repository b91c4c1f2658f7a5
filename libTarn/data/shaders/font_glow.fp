// Glowing font: the text as the plain font over a glow of colour param2 sampled at uv + param3.xy with coverage clamp(d2 * param3.z + param3.w).
!!ARBfp1.0
PARAM p0 = program.env[0];
PARAM glow = program.env[2];
PARAM p3 = program.env[3];
TEMP t, t2, a, uv;
TEX t, fragment.texcoord[0], texture[0], 2D;
ADD uv, fragment.texcoord[0], p3;
TEX t2, uv, texture[0], 2D;
MAD_SAT a.x, t.w, p0.x, p0.y;
MAD_SAT a.y, t2.w, p3.z, p3.w;
MUL a.x, a.x, fragment.color.w;
MUL a.y, a.y, glow.w;
LRP result.color.xyz, a.x, fragment.color, glow;
MAX result.color.w, a.x, a.y;
END

#version 140
#pragma tarn_param(vertex_shader data/shaders/sprite.vp)
in vec2 fuv;
in vec4 fcolor;
uniform sampler2D tex0;
out vec4 frag;
uniform vec4 param0;
uniform vec4 param2;
uniform vec4 param3;
void main()
{
    float d = texture(tex0, fuv).r;
    float d2 = texture(tex0, fuv + param3.xy).r;
    float a = clamp(d * param0.x + param0.y, 0.0, 1.0) * fcolor.a;
    float g = clamp(d2 * param3.z + param3.w, 0.0, 1.0) * param2.a;
    frag = vec4(mix(param2.rgb, fcolor.rgb, a), max(a, g));
}
END
