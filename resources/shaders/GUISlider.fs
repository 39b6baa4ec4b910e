#version 430
// A slider's track: filled in the element's colour up to the value (the
// fraction of the range in u_value), faint beyond it.
in vec2 v_uv;
in vec2 v_local;

uniform vec4 u_color;
uniform float u_focus;
uniform float u_value;

out vec4 o_color;

void main() {
  float along = v_local.x * 0.5 + 0.5;
  float opacity = along <= u_value ? 1.0 : 0.33;
  o_color = vec4(u_color.rgb * u_focus, u_color.a * opacity);
}
