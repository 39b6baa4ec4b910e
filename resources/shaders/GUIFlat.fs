#version 430
// A GUI quad in the element's colour.
in vec2 v_uv;
in vec2 v_local;

uniform vec4 u_color;
uniform float u_focus;

out vec4 o_color;

void main() { o_color = vec4(u_color.rgb * u_focus, u_color.a); }
