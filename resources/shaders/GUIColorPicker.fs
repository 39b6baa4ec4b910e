#version 430
// The colour picker's field for one hue (u_color, full saturation and
// value): saturation grows from white on the left to the hue on the right,
// value from black at the bottom to full at the top. The outer 4 % of each
// side hold the end values, so a cursor kept just inside the edges still
// reaches white, black and the pure hue.
in vec2 v_uv;
in vec2 v_local;

uniform vec4 u_color;
uniform float u_focus;
uniform vec3 u_hue;

out vec4 o_color;

const float kEdge = 0.04;

void main() {
  vec2 position = clamp((v_local * 0.5 + 0.5 - kEdge) / (1.0 - 2.0 * kEdge), 0.0, 1.0);
  vec3 colour = mix(vec3(1.0), u_hue, position.x) * position.y;
  o_color = vec4(colour, 1.0);
}
