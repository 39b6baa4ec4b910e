#version 430
// The instance's colour, mostly ambient so that a marker reads as its
// colour from every side, shaded a little towards the sun.
in vec3 v_normal;
in vec4 v_color;

out vec4 o_color;

const vec3 kSunDirection = vec3(0.57735, 0.0, 0.57735);

void main() {
  float sun = max(dot(normalize(v_normal), kSunDirection), 0.0);
  o_color = vec4(v_color.rgb * (0.8 + 0.2 * sun), v_color.a);
}
