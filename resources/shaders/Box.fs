#version 430
// A flat-lit face: half of the sky light always, the sun by its angle.
uniform vec3 u_sunDirection;
uniform vec3 u_sunLuminance;
uniform vec3 u_skyLuminance;

in vec4 g_color;
in vec3 g_normal;
out vec4 o_color;

void main() {
  float sun = max(dot(normalize(g_normal), normalize(u_sunDirection)), 0.0);
  vec3 light = u_skyLuminance * 0.5 + u_sunLuminance * 0.5 * sun;
  o_color = vec4(g_color.rgb * light, g_color.a);
}
