#version 430
// Transparent glass: the colour's alpha, brighter where the surface is seen
// at a grazing angle.
in vec3 v_normal;
in vec3 v_worldPosition;

uniform vec4 u_color;
uniform vec3 u_eyePosition;
uniform vec3 u_skyLuminance;

out vec4 o_color;

void main() {
  vec3 toEye = normalize(u_eyePosition - v_worldPosition);
  float facing = abs(dot(normalize(v_normal), toEye));
  float rim = pow(1.0 - facing, 3.0);
  o_color = vec4(u_color.rgb * u_skyLuminance + vec3(rim), clamp(u_color.a + rim, 0.0, 1.0));
}
