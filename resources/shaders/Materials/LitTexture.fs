#version 430
// A texture under the sun and sky light shared by every lit material.
in vec3 v_normal;
in vec2 v_uv;

uniform sampler2D u_texture;
uniform vec3 u_sunDirection;
uniform vec3 u_sunLuminance;
uniform vec3 u_skyLuminance;

out vec4 o_color;

void main() {
  vec4 albedo = texture(u_texture, v_uv);
  float sun = max(dot(normalize(v_normal), normalize(u_sunDirection)), 0.0);
  o_color = vec4(albedo.rgb * (u_skyLuminance + u_sunLuminance * sun), albedo.a);
}
