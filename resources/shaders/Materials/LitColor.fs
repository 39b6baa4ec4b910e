#version 430
// A flat colour under the sun and sky light shared by every lit material.
in vec3 v_normal;

uniform vec4 u_color;
uniform vec3 u_sunDirection;
uniform vec3 u_sunLuminance;
uniform vec3 u_skyLuminance;

out vec4 o_color;

void main() {
  float sun = max(dot(normalize(v_normal), normalize(u_sunDirection)), 0.0);
  o_color = vec4(u_color.rgb * (u_skyLuminance + u_sunLuminance * sun), u_color.a);
}
