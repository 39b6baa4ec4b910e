#version 430
// The sprite's texture tinted by u_color and lifted towards white by
// u_focus (0 leaves it as it is).
in vec2 v_uv;

uniform sampler2D u_texture;
uniform vec4 u_color;
uniform float u_focus;

out vec4 o_color;

void main() { o_color = clamp(texture(u_texture, v_uv) * u_color + vec4(vec3(u_focus), 0.0), 0.0, 1.0); }
