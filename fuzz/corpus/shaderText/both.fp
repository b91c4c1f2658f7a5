!!ARBfp1.0
MOV result.color, fragment.color;
END
#version 140
#pragma tarn_param(vertex_shader data/shaders/sprite.vp)
#pragma tarn_param(param0 tint)
void main(){}
END
