#version 430
// Immediate-mode geometry: one vertex with its size and colour (bytes 0 to
// 255, not normalised); the geometry stage builds the primitive.
in vec3 a_pos;
in float a_weight;
in vec4 a_color;

out vec4 v_color;
out float v_size;

void main() {
  gl_Position = vec4(a_pos, 1.0);
  v_color = a_color / 255.0;
  v_size = a_weight;
}
