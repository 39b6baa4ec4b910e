#version 430
// A glow point: a view-facing square of half-width `size` around the vertex.
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;

uniform mat4 u_WV;
uniform mat4 u_P;

in vec4 v_color[];
in float v_size[];
out vec4 g_color;
out vec2 g_uv;

void main() {
  vec4 centre = u_WV * gl_in[0].gl_Position;
  for (int i = 0; i < 4; ++i) {
    vec2 corner = vec2(i & 1, i >> 1) * 2.0 - 1.0;
    g_color = v_color[0];
    g_uv = corner;
    gl_Position = u_P * (centre + vec4(corner * v_size[0], 0.0, 0.0));
    EmitVertex();
  }
  EndPrimitive();
}
