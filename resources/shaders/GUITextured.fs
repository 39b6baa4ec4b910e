#version 430
// A GUI quad showing its first texture tinted by the element's colour.
in vec2 v_uv;
in vec2 v_local;

uniform sampler2D u_texture;
uniform vec4 u_color;
uniform float u_focus;

out vec4 o_color;

void main() {
  vec4 tinted = texture(u_texture, v_uv) * u_color;
  o_color = vec4(tinted.rgb * u_focus, tinted.a);
}
