#version 430
// GUI quads: the generated quad (-1..1) placed by the element's 2-D
// transform in layout space, then projected with the view-projection the
// tree is drawn with.
in vec2 a_pos;
in vec2 a_uv;

uniform mat3 u_local2dTransform;
uniform mat4 u_WVP;
uniform vec2 u_uv0;
uniform vec2 u_uvt;

out vec2 v_uv;
out vec2 v_local;

void main() {
  vec3 placed = u_local2dTransform * vec3(a_pos, 1.0);
  v_uv = u_uv0 + a_uv * u_uvt;
  v_local = a_pos;
  gl_Position = u_WVP * vec4(placed.xy, 0.0, 1.0);
}
