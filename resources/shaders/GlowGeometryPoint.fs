#version 430
// A round spot, solid at the centre and fading to the rim.
in vec4 g_color;
in vec2 g_uv;
out vec4 o_color;

void main() {
  float r = length(g_uv);
  if (r > 1.0) discard;
  o_color = vec4(g_color.rgb, g_color.a * (1.0 - r * r));
}
