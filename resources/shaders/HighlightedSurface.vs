#version 430
// A surface drawn as a highlight over whatever stands in front of it.
in vec3 a_pos;
in vec3 a_normal;

uniform mat4 u_WVP;
uniform mat4 u_W;
uniform vec3 u_eyePosition;

out vec3 v_normal;
out vec3 v_toEye;

void main() {
  vec4 world = u_W * vec4(a_pos, 1.0);
  v_normal = mat3(u_W) * a_normal;
  v_toEye = u_eyePosition - world.xyz;
  gl_Position = u_WVP * vec4(a_pos, 1.0);
}
