// Outlined, glowing font: the outlined text over the glow of font_glow.fp.
!!ARBfp1.0
PARAM p0 = program.env[0];
PARAM outline = program.env[1];
PARAM glow = program.env[2];
PARAM p3 = program.env[3];
TEMP t, t2, a, c, uv;
TEX t, fragment.texcoord[0], texture[0], 2D;
ADD uv, fragment.texcoord[0], p3;
TEX t2, uv, texture[0], 2D;
MAD_SAT a.x, t.w, p0.x, p0.y;
MAD_SAT a.y, t.w, p0.x, p0.z;
MAD_SAT a.z, t2.w, p3.z, p3.w;
LRP c, a.x, fragment.color, outline;
MUL a.y, a.y, c.w;
MUL a.z, a.z, glow.w;
LRP result.color.xyz, a.y, c, glow;
MAX result.color.w, a.y, a.z;
END

#version 140
#pragma tarn_param(vertex_shader data/shaders/sprite.vp)
in vec2 fuv;
in vec4 fcolor;
uniform sampler2D tex0;
out vec4 frag;
uniform vec4 param0;
uniform vec4 param1;
uniform vec4 param2;
uniform vec4 param3;
void main()
{
    float d = texture(tex0, fuv).r;
    float d2 = texture(tex0, fuv + param3.xy).r;
    float a = clamp(d * param0.x + param0.y, 0.0, 1.0);
    float b = clamp(d * param0.x + param0.z, 0.0, 1.0);
    vec4 c = mix(param1, fcolor, a);
    float fill = c.a * b;
    float g = clamp(d2 * param3.z + param3.w, 0.0, 1.0) * param2.a;
    frag = vec4(mix(param2.rgb, c.rgb, fill), max(fill, g));
}
END
