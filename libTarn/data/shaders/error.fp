// Error shader: solid magenta, drawn in place of a shader that failed to load.
!!ARBfp1.0
MOV result.color, { 1.0, 0.0, 1.0, 1.0 };
END

#version 140
#pragma tarn_param(vertex_shader data/shaders/sprite.vp)
in vec2 fuv;
in vec4 fcolor;
uniform sampler2D tex0;
out vec4 frag;
void main()
{
    frag = vec4(1.0, 0.0, 1.0, 1.0);
}
END
