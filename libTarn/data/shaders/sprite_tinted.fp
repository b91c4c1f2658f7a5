// Tinted sprite: the sprite's colour moved towards param0's colour by param0's alpha.
!!ARBfp1.0
PARAM tint = program.env[0];
TEMP t;
TEX t, fragment.texcoord[0], texture[0], 2D;
MUL t, t, fragment.color;
LRP result.color.xyz, tint.w, tint, t;
MOV result.color.w, t.w;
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
    vec4 c = texture(tex0, fuv) * fcolor;
    frag = vec4(mix(c.rgb, param0.rgb, param0.a), c.a);
}
END
