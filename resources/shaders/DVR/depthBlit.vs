#version 430
// The screen grid, as the volume passes draw it (see Volume.vs).
in vec2 a_pos;
in vec2 a_uv;
out vec2 v_ndc;

void main() {
  v_ndc = a_uv;
  gl_Position = vec4(a_pos, 0.0, 1.0);
}
