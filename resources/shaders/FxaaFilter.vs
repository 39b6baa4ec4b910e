#version 430
// Full-screen pass over a copy of the frame. The screen quad's texture
// coordinates grow downwards (image rows top first) while the frame copy
// keeps GL's bottom-up rows, so v is turned over here.
in vec2 a_pos;
in vec2 a_uv;

uniform vec4 u_textureTransform;

out vec2 v_uv;

void main() {
  vec2 uv = vec2(a_uv.x, 1.0 - a_uv.y);
  v_uv = u_textureTransform.xy + uv * u_textureTransform.zw;
  gl_Position = vec4(a_pos, 0.0, 1.0);
}
