// Dual-texture material: as the single-texture material, times tex1 at
// uv + param4.xy (its scrolling offset).
!!ARBfp1.0
PARAM ambient = program.env[0];
PARAM diffuse = program.env[1];
PARAM light = program.env[2];
PARAM uvs = program.env[3];
PARAM scroll = program.env[4];
TEMP t, t1, uv, n, l, lit;
MAD uv, fragment.texcoord[0], uvs, uvs.zwzw;
TEX t, uv, texture[0], 2D;
ADD uv, fragment.texcoord[0], scroll;
TEX t1, uv, texture[1], 2D;
MUL t, t, t1;
MUL t, t, fragment.color;
DP3 n.w, fragment.texcoord[1], fragment.texcoord[1];
RSQ n.w, n.w;
MUL n.xyz, fragment.texcoord[1], n.w;
DP3 l.w, light, light;
RSQ l.w, l.w;
MUL l.xyz, light, l.w;
DP3_SAT lit.x, n, l;
MAD lit, diffuse, lit.x, ambient;
MUL result.color, t, lit;
END

#version 140
#pragma tarn_param(vertex_shader data/shaders/mat.vp)
in vec2 fuv;
in vec4 fcolor;
in vec3 fnormal;
uniform sampler2D tex0;
uniform sampler2D tex1;
uniform vec4 param0;
uniform vec4 param1;
uniform vec4 param2;
uniform vec4 param3;
uniform vec4 param4;
out vec4 frag;
void main()
{
    vec4 t = texture(tex0, fuv * param3.xy + param3.zw) * texture(tex1, fuv + param4.xy) * fcolor;
    float lit = max(dot(normalize(fnormal), normalize(param2.xyz)), 0.0);
    frag = t * (param0 + param1 * lit);
}
END
