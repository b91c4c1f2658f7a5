// Pixelate transition: samples the middle of blocks of param0.zw texture
// units (param0.xy blocks per unit), kept inside the picture by param1
// (lowest and highest texture coordinate), times the vertex colour.
!!ARBfp1.0
PARAM blocks = program.env[0];
PARAM limits = program.env[1];
PARAM half = {0.5, 0.5, 0.5, 0.5};
TEMP uv, t;
MUL uv, fragment.texcoord[0], blocks;
FLR uv, uv;
ADD uv, uv, half;
MUL uv, uv, blocks.zwzw;
MAX uv, uv, limits;
MIN uv, uv, limits.zwzw;
TEX t, uv, texture[0], 2D;
MUL result.color, t, fragment.color;
END

#version 140
#pragma tarn_param(vertex_shader data/shaders/sprite.vp)
in vec2 fuv;
in vec4 fcolor;
uniform sampler2D tex0;
uniform vec4 param0;
uniform vec4 param1;
out vec4 frag;
void main()
{
    vec2 uv = (floor(fuv * param0.xy) + 0.5) * param0.zw;
    uv = clamp(uv, param1.xy, param1.zw);
    frag = texture(tex0, uv) * fcolor;
}
END
