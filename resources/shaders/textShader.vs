#version 430
// Glyph quads of the glyph batch: clip-space positions, atlas coordinates
// and the text colour as four bytes that arrive unnormalised (0..255).
in vec2 a_pos;
in vec2 a_uv;
in vec4 a_color;

out vec2 v_uv;
out vec4 v_color;

void main() {
  v_uv = a_uv;
  v_color = a_color / 255.0;
  gl_Position = vec4(a_pos, 0.0, 1.0);
}
