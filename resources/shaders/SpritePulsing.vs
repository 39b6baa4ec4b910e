#version 430
// A flat quad placed by its render proxy (the generated quad mesh), like
// Sprite.vs.
in vec2 a_pos;

uniform mat4 u_WVP;

void main() { gl_Position = u_WVP * vec4(a_pos, 0.0, 1.0); }
