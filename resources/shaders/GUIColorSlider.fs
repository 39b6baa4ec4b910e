#version 430
// The transfer-function editor's colour slider: the function's colour
// table along the track, left (step 0) to right (step 1), opaque.
in vec2 v_uv;
in vec2 v_local;

uniform vec4 u_color;
uniform float u_focus;
uniform vec4 u_colors[256];

out vec4 o_color;

void main() {
  float along = v_local.x * 0.5 + 0.5;
  vec4 table = u_colors[clamp(int(along * 255.0), 0, 255)];
  o_color = vec4(table.rgb * u_color.rgb * u_focus, u_color.a);
}
