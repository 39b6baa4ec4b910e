#version 430
// Meshes of scene files: positions and normals to world space, texture
// coordinates passed on. Normals arrive as signed bytes (-128..127), not
// normalised.
in vec3 a_pos;
in vec3 a_normal;
in vec2 a_uv;
in vec2 a_uv2;

uniform mat4 u_W;
uniform mat4 u_VP;

out vec3 v_normal;
out vec3 v_worldPosition;
out vec2 v_uv;
out vec2 v_uv2;

void main() {
  vec4 world = u_W * vec4(a_pos, 1.0);
  v_worldPosition = world.xyz;
  v_normal = mat3(u_W) * a_normal;
  v_uv = a_uv;
  v_uv2 = a_uv2;
  gl_Position = u_VP * world;
}
