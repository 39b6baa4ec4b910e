#version 430
// A radial menu icon: its first texture, whose colours are stored
// gamma-encoded, brought back to linear light before the element's colour
// tints it, so that icons match the linear panel they sit on.
in vec2 v_uv;
in vec2 v_local;

uniform sampler2D u_texture;
uniform vec4 u_color;
uniform float u_focus;

out vec4 o_color;

void main() {
  vec4 texel = texture(u_texture, v_uv);
  vec4 tinted = vec4(pow(texel.rgb, vec3(2.2)), texel.a) * u_color;
  o_color = vec4(tinted.rgb * u_focus, tinted.a);
}
