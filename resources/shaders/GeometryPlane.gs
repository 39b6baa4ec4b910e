#version 430
// A textured parallelogram from three corners: a corner, the corner along
// one edge (texture v) and the corner along the other (texture u).
layout(triangles) in;
layout(triangle_strip, max_vertices = 4) out;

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
  vec4 origin = gl_in[0].gl_Position;
  vec4 alongV = gl_in[1].gl_Position;
  vec4 alongU = gl_in[2].gl_Position;
  Corner(origin, vec2(0.0, 0.0));
  Corner(alongV, vec2(0.0, 1.0));
  Corner(alongU, vec2(1.0, 0.0));
  Corner(alongV + alongU - origin, vec2(1.0, 1.0));
  EndPrimitive();
}
