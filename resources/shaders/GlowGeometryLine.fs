#version 430
// Solid along the middle of the band, fading to its edges.
in vec4 g_color;
in float g_across;
out vec4 o_color;

void main() {
  float edge = abs(g_across);
  o_color = vec4(g_color.rgb, g_color.a * (1.0 - edge * edge));
}
