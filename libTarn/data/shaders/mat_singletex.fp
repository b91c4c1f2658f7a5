// Single-texture material: tex0 at uv * param3.xy + param3.zw, times the
// vertex colour, lit by ambient param0 plus diffuse param1 * max(dot(n, L), 0)
// with L = param2.
!!ARBfp1.0
PARAM ambient = program.env[0];
PARAM diffuse = program.env[1];
PARAM light = program.env[2];
PARAM uvs = program.env[3];
TEMP t, uv, n, l, lit;
MAD uv, fragment.texcoord[0], uvs, uvs.zwzw;
TEX t, uv, texture[0], 2D;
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
uniform vec4 param0;
uniform vec4 param1;
uniform vec4 param2;
uniform vec4 param3;
out vec4 frag;
void main()
{
    vec4 t = texture(tex0, fuv * param3.xy + param3.zw) * fcolor;
    float lit = max(dot(normalize(fnormal), normalize(param2.xyz)), 0.0);
    frag = t * (param0 + param1 * lit);
}
END
