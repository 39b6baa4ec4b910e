#version 430
// A glowing tube: brightest where it faces the viewer, with a soft rim.
in vec4 g_color;
in float g_across;
out vec4 o_color;

void main() {
  float facing = sqrt(max(1.0 - g_across * g_across, 0.0));
  o_color = vec4(g_color.rgb * (0.5 + 0.5 * facing), g_color.a * facing);
}
