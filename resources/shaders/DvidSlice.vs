#version 430
// A DVID slice quad: three corners in voxel coordinates of the project;
// GeometryPlane.gs completes the parallelogram and places it.
in vec3 a_pos;

out vec4 v_color;

void main() {
  v_color = vec4(1.0);
  gl_Position = vec4(a_pos, 1.0);
}
