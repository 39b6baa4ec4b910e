#version 430
// The hue slider's track: hues from 0 degrees at the left to 360 at the
// right, at full saturation and value, in the element's alpha.
in vec2 v_uv;
in vec2 v_local;
out vec4 o_color;

uniform vec4 u_color;
uniform float u_focus;

void main() {
  float sector = (v_local.x * 0.5 + 0.5) * 6.0;
  vec3 hue = clamp(abs(mod(sector + vec3(0.0, 4.0, 2.0), 6.0) - 3.0) - 1.0, 0.0, 1.0);
  o_color = vec4(hue * u_focus, u_color.a);
}
