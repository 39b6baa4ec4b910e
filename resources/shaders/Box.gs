#version 430
// The cube from -0.5 to 0.5 placed by the box's transform: six faces, each
// with its room-space normal for the lighting.
layout(points) in;
layout(triangle_strip, max_vertices = 24) out;

uniform mat4 u_W;
uniform mat4 u_WV;
uniform mat4 u_P;

in mat4 v_box[];
in vec4 v_color[];
out vec4 g_color;
out vec3 g_normal;

void main() {
  mat4 toClip = u_P * u_WV * v_box[0];
  mat3 toRoomNormal = transpose(inverse(mat3(u_W * v_box[0])));
  for (int axis = 0; axis < 3; ++axis) {
    for (int face = 0; face < 2; ++face) {
      vec3 normal = vec3(0.0);
      normal[axis] = face == 0 ? -1.0 : 1.0;
      int u = (axis + 1) % 3;
      int v = (axis + 2) % 3;
      for (int i = 0; i < 4; ++i) {
        vec3 corner = normal * 0.5;
        corner[u] = float(i & 1) - 0.5;
        corner[v] = float(i >> 1) - 0.5;
        g_color = v_color[0];
        g_normal = normalize(toRoomNormal * normal);
        gl_Position = toClip * vec4(corner, 1.0);
        EmitVertex();
      }
      EndPrimitive();
    }
  }
}
