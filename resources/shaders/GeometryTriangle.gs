#version 430
// A textured triangle from its three corners, the texture's (0, 0), (1, 0)
// and (0, 1) in that order.
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;

uniform mat4 u_WV;
uniform mat4 u_P;

in vec4 v_color[];
out vec4 g_color;
out vec2 g_uv;

void Corner(vec4 position, vec2 uv) {
  g_color = v_color[0];
  g_uv = uv;
  gl_Position = u_P * (u_WV * position);
  EmitVertex();
}

void main() {
  Corner(gl_in[0].gl_Position, vec2(0.0, 0.0));
  Corner(gl_in[1].gl_Position, vec2(1.0, 0.0));
  Corner(gl_in[2].gl_Position, vec2(0.0, 1.0));
  EndPrimitive();
}
