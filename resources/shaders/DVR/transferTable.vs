#version 430
// One triangle covering the whole target, without vertex data: the
// transfer table's pass shades every texel of its 256 x 256 target once.
out vec2 v_ndc;

void main() {
  vec2 corner = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
  v_ndc = corner;
  gl_Position = vec4(corner, 0.0, 1.0);
}
