#version 430
// The texture's alpha as coverage; with u_ignoreDepth set the plane is
// drawn in front of everything.
uniform sampler2D u_texture;
uniform int u_ignoreDepth;

in vec4 g_color;
in vec2 g_uv;
out vec4 o_color;

void main() {
  vec4 texel = texture(u_texture, g_uv);
  if (texel.a <= 0.0) discard;
  o_color = texel * g_color;
  gl_FragDepth = u_ignoreDepth != 0 ? 0.0 : gl_FragCoord.z;
}
