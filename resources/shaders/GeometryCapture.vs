#version 430
// Billboards of a panorama render: one vertex with its world scale and
// colour (bytes 0 to 255); the geometry stage turns it to the focus point.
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
