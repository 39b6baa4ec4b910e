#version 430
// The readout texture on a dark screen: text where the texture has it.
in vec2 v_uv;

uniform sampler2D u_texture;

out vec4 o_color;

void main() {
  vec4 text = texture(u_texture, v_uv);
  o_color = vec4(mix(vec3(0.02, 0.02, 0.03), text.rgb, text.a), 1.0);
}
