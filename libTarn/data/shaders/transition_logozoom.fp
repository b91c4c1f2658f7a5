// Logo zoom transition: the old picture (tex0) with a hole in the shape of
// the logo (tex1), which param1 maps onto a rectangle that grows with the
// progress param0.x; the new screen shows through the hole.
!!ARBfp1.0
PARAM map = program.env[1];
PARAM one = {1, 1, 1, 1};
PARAM zero = {0, 0, 0, 0};
TEMP old, lc, logo, inside, below;
TEX old, fragment.texcoord[0], texture[0], 2D;
MAD lc, fragment.texcoord[0], map, map.zwzw;
TEX logo, lc, texture[1], 2D;
SGE inside, lc, zero;
SLT below, lc, one;
MUL inside, inside, below;
MUL inside.x, inside.x, inside.y;
MUL inside.x, inside.x, logo.w;
SUB inside.x, one.x, inside.x;
MUL old.w, old.w, inside.x;
MUL result.color, old, fragment.color;
END

#version 140
#pragma tarn_param(vertex_shader data/shaders/sprite.vp)
in vec2 fuv;
in vec4 fcolor;
uniform sampler2D tex0;
uniform sampler2D tex1;
uniform vec4 param0;
uniform vec4 param1;
out vec4 frag;
void main()
{
    vec4 old = texture(tex0, fuv);
    vec2 lc = fuv * param1.xy + param1.zw;
    float inside = step(0.0, lc.x) * step(0.0, lc.y) * step(lc.x, 1.0) * step(lc.y, 1.0);
    float hole = inside * texture(tex1, lc).a;
    frag = vec4(old.rgb, old.a * (1.0 - hole)) * fcolor;
}
END
