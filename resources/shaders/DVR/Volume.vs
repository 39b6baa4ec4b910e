#version 430
// The volume's bounding cube, corners 0 to 1 in texture space. The
// fragment stage marches from the surface point away from the eye.
in vec3 a_pos;
uniform mat4 u_WVP;
// The eye in the volume's texture space.
uniform vec3 u_eyePosition;
out vec3 v_texCoord;
out vec3 v_rayDirection;

void main() {
  v_texCoord = a_pos;
  v_rayDirection = a_pos - u_eyePosition;
  gl_Position = u_WVP * vec4(a_pos, 1.0);
}
