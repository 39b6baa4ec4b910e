#version 430
// Composites the volume's colour target onto the view: each grid vertex is
// drawn at its point of the view (a_uv) and samples the target where the
// marching pass put that point (a_pos, warped when foveated).
in vec2 a_pos;
in vec2 a_uv;
out vec2 v_targetUV;

void main() {
  v_targetUV = a_pos * 0.5 + 0.5;
  gl_Position = vec4(a_uv, 0.0, 1.0);
}
