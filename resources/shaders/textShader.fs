#version 430
// The glyph atlas holds the outline coverage in red (the glyph's own
// coverage when it has no outline) and the glyph coverage in green: the
// glyph takes the text colour, its outline stays dark.
in vec2 v_uv;
in vec4 v_color;

uniform sampler2D u_texture;

out vec4 o_color;

void main() {
  vec2 coverage = texture(u_texture, v_uv).rg;
  o_color = vec4(v_color.rgb * coverage.g, v_color.a * max(coverage.r, coverage.g));
}
