#version 430
// A lit cylinder impostor: a view-facing band along the segment, as wide
// as the radius at each end, in view space.
layout(lines) in;
layout(triangle_strip, max_vertices = 4) out;

uniform mat4 u_WV;
uniform mat4 u_P;

in vec4 v_color[];
in float v_size[];
out vec4 g_color;
out vec3 g_viewPosition;
out float g_across;
out float g_radius;
flat out vec3 g_side;

void main() {
  vec4 a = u_WV * gl_in[0].gl_Position;
  vec4 b = u_WV * gl_in[1].gl_Position;
  vec3 side = cross(b.xyz - a.xyz, a.xyz + b.xyz);
  side = length(side) > 0.0 ? normalize(side) : vec3(0.0, 1.0, 0.0);
  for (int i = 0; i < 4; ++i) {
    int end = i >> 1;
    float sign = (i & 1) == 0 ? -1.0 : 1.0;
    vec4 position = (end == 0 ? a : b) + vec4(side * sign * v_size[end], 0.0);
    g_color = v_color[end];
    g_viewPosition = position.xyz;
    g_across = sign;
    g_radius = v_size[end];
    g_side = side;
    gl_Position = u_P * position;
    EmitVertex();
  }
  EndPrimitive();
}
