#version 430
// A two-thumb slider's track: filled in the element's colour between the
// lower (u_valueA) and upper (u_valueB) fractions of the range, faint
// elsewhere; the thumbs may have passed each other.
in vec2 v_uv;
in vec2 v_local;

uniform vec4 u_color;
uniform float u_focus;
uniform float u_valueA;
uniform float u_valueB;

out vec4 o_color;

void main() {
  float along = v_local.x * 0.5 + 0.5;
  bool between = along >= min(u_valueA, u_valueB) && along <= max(u_valueA, u_valueB);
  o_color = vec4(u_color.rgb * u_focus, u_color.a * (between ? 1.0 : 0.33));
}
