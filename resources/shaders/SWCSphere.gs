#version 430
// A lit sphere impostor: a view-facing square around the sphere, in view
// space; the fragment stage traces the sphere inside it.
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;

uniform mat4 u_WV;
uniform mat4 u_P;

in vec4 v_color[];
in float v_size[];
out vec4 g_color;
out vec3 g_viewPosition;
flat out vec3 g_centre;
flat out float g_radius;

// The square is a little larger than the sphere, whose outline grows
// under perspective.
const float kMargin = 1.25;

void main() {
  vec4 centre = u_WV * gl_in[0].gl_Position;
  for (int i = 0; i < 4; ++i) {
    vec2 corner = (vec2(i & 1, i >> 1) * 2.0 - 1.0) * v_size[0] * kMargin;
    vec4 position = centre + vec4(corner, 0.0, 0.0);
    g_color = v_color[0];
    g_viewPosition = position.xyz;
    g_centre = centre.xyz;
    g_radius = v_size[0];
    gl_Position = u_P * position;
    EmitVertex();
  }
  EndPrimitive();
}
