#version 430
// The texture tinted by the vertex colour, with rounded corners.
uniform sampler2D u_texture;

in vec4 g_color;
in vec2 g_uv;
out vec4 o_color;

const float kCornerRadius = 0.08;

void main() {
  vec2 inside = clamp(g_uv, vec2(kCornerRadius), vec2(1.0 - kCornerRadius));
  if (distance(g_uv, inside) > kCornerRadius) discard;
  o_color = texture(u_texture, g_uv) * g_color;
}
