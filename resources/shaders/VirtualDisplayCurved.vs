#version 430
// A panel of the virtual display: the grid point (u, v) in [0, 1] becomes
// the flat rectangle x in [-r sin(A), r sin(A)], y in [-h, h] (u_size is
// (r, h), u_angle is A), u = 0 at the left, v = 0 at the bottom. Curved
// panels bend about their vertical axis as an arc of radius r within the
// same extents, their middle nearest the viewer.
in vec2 a_uv;

uniform mat4 u_WVP;
uniform vec2 u_size;
uniform float u_angle;
uniform int u_curved;

out vec2 v_uv;

void main() {
  float across = a_uv.x * 2.0 - 1.0;
  vec3 position = vec3(across * u_size.x * sin(u_angle), (a_uv.y * 2.0 - 1.0) * u_size.y, 0.0);
  if (u_curved == 1) {
    float theta = across * u_angle;
    position.x = u_size.x * sin(theta);
    position.z = u_size.x * (cos(theta) - 1.0);
  }
  v_uv = a_uv;
  gl_Position = u_WVP * vec4(position, 1.0);
}
