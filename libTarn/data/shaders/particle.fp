// 3D particle billboards (OpenGL 3.1): the texture times the vertex colour.
#version 140
#pragma tarn_param(vertex_shader data/shaders/mat.vp)
in vec2 fuv;
in vec4 fcolor;
uniform sampler2D tex0;
out vec4 frag;
void main()
{
    frag = texture(tex0, fuv) * fcolor;
}
END
