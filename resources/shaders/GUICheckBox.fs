#version 430
// A check box: a frame in the element's colour, filled in the middle while
// checked; a disabled box is drawn at a third of its opacity.
in vec2 v_uv;
in vec2 v_local;

uniform vec4 u_color;
uniform float u_focus;
uniform float u_checked;
uniform float u_enabled;
uniform vec2 u_dimensionsInPixels;

out vec4 o_color;

const float kFramePixels = 3.0;
const float kMarkFraction = 0.5;

void main() {
  vec2 distanceToEdge = (1.0 - abs(v_local)) * u_dimensionsInPixels;
  bool frame = min(distanceToEdge.x, distanceToEdge.y) < kFramePixels;
  bool mark = u_checked > 0.5 && max(abs(v_local.x), abs(v_local.y)) < kMarkFraction;
  float coverage = (frame || mark) ? 1.0 : 0.0;
  float opacity = u_enabled > 0.5 ? 1.0 : 0.33;
  o_color = vec4(u_color.rgb * u_focus, u_color.a * coverage * opacity);
}
