// Font shader: the one-channel distance sample d gives the coverage clamp(d * param0.x + param0.y).
!!ARBfp1.0
PARAM p0 = program.env[0];
TEMP t, a;
TEX t, fragment.texcoord[0], texture[0], 2D;
MAD_SAT a.x, t.w, p0.x, p0.y;
MOV result.color.xyz, fragment.color;
MUL result.color.w, fragment.color.w, a.x;
END

#version 140
#pragma tarn_param(vertex_shader data/shaders/sprite.vp)
in vec2 fuv;
in vec4 fcolor;
uniform sampler2D tex0;
out vec4 frag;
uniform vec4 param0;
void main()
{
    float d = texture(tex0, fuv).r;
    float a = clamp(d * param0.x + param0.y, 0.0, 1.0);
    frag = vec4(fcolor.rgb, fcolor.a * a);
}
END
