#version 430
// The colour picker's cursor: a square frame in the element's colour, open
// in the middle, where the picker reads the colour under it.
in vec2 v_uv;
in vec2 v_local;
out vec4 o_color;

uniform vec4 u_color;
uniform float u_focus;

const float kFrameInner = 0.6;

void main() {
  if (max(abs(v_local.x), abs(v_local.y)) < kFrameInner) discard;
  o_color = vec4(u_color.rgb * u_focus, u_color.a);
}
