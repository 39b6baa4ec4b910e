#version 430
// A panel of the virtual display: its view's surface tinted by u_color.
in vec2 v_uv;

uniform sampler2D u_texture;
uniform vec4 u_color;

out vec4 o_color;

void main() { o_color = texture(u_texture, v_uv) * u_color; }
