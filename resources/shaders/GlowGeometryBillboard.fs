#version 430
// The texture tinted by the vertex colour.
uniform sampler2D u_texture;

in vec4 g_color;
in vec2 g_uv;
out vec4 o_color;

void main() { o_color = texture(u_texture, g_uv) * g_color; }
