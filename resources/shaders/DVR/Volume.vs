#version 430
// The screen grid of the volume passes: a_pos is where the vertex lands in
// the render target (warped when foveated), a_uv the point of the view in
// normalised device coordinates whose ray the fragment marches.
in vec2 a_pos;
in vec2 a_uv;
out vec2 v_ndc;

void main() {
  v_ndc = a_uv;
  gl_Position = vec4(a_pos, 0.0, 1.0);
}
