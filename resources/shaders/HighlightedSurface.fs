#version 430
// Two passes: u_mode 1 a faint fill, u_mode 0 a bright rim where the
// surface turns away from the eye.
in vec3 v_normal;
in vec3 v_toEye;

uniform vec4 u_highlightColor;
uniform float u_mode;

out vec4 o_color;

void main() {
  float facing = abs(dot(normalize(v_normal), normalize(v_toEye)));
  float rim = pow(1.0 - facing, 2.0);
  float alpha = u_mode > 0.5 ? 0.25 : rim;
  o_color = vec4(u_highlightColor.rgb, alpha * u_highlightColor.a);
}
