#version 430
// A texture lit by its baked light map (second texture coordinates).
in vec2 v_uv;
in vec2 v_uv2;

uniform sampler2D u_texture;
uniform sampler2D u_lightmap;
uniform vec3 u_skyLuminance;

out vec4 o_color;

void main() {
  vec4 albedo = texture(u_texture, v_uv);
  vec3 light = texture(u_lightmap, v_uv2).rgb + u_skyLuminance * 0.1;
  o_color = vec4(albedo.rgb * light, albedo.a);
}
