#version 430
// The sky-box cube around the camera: positions of the unit cube on
// attribute 0, drawn with the view's rotation and a small share of its
// translation (folded into u_VP by the render queue).
layout(location = 0) in vec3 a_pos;

uniform mat4 u_VP;

out vec3 v_direction;

void main() {
  v_direction = a_pos;
  // Depth 1: the sky lies behind everything drawn afterwards.
  gl_Position = (u_VP * vec4(a_pos, 1.0)).xyww;
}
