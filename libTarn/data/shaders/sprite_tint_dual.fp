// Dual-tinted sprite: tinted by param0, then by param1.
!!ARBfp1.0
PARAM tint0 = program.env[0];
PARAM tint1 = program.env[1];
TEMP t;
TEX t, fragment.texcoord[0], texture[0], 2D;
MUL t, t, fragment.color;
LRP t.xyz, tint0.w, tint0, t;
LRP result.color.xyz, tint1.w, tint1, t;
MOV result.color.w, t.w;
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
    vec4 c = texture(tex0, fuv) * fcolor;
    c.rgb = mix(c.rgb, param0.rgb, param0.a);
    frag = vec4(mix(c.rgb, param1.rgb, param1.a), c.a);
}
END
