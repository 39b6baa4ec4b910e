#version 430
// A glow cylinder: a view-facing band of half-width `size` along the
// segment, shaded as a round tube by the fragment stage.
layout(lines) in;
layout(triangle_strip, max_vertices = 4) out;

uniform mat4 u_WV;
uniform mat4 u_P;

in vec4 v_color[];
in float v_size[];
out vec4 g_color;
out float g_across;

void main() {
  vec4 a = u_WV * gl_in[0].gl_Position;
  vec4 b = u_WV * gl_in[1].gl_Position;
  vec3 along = b.xyz - a.xyz;
  vec3 side = cross(along, a.xyz + b.xyz);
  side = length(side) > 0.0 ? normalize(side) : vec3(0.0, 1.0, 0.0);
  for (int i = 0; i < 4; ++i) {
    int end = i >> 1;
    float sign = (i & 1) == 0 ? -1.0 : 1.0;
    vec4 p = end == 0 ? a : b;
    g_color = v_color[end];
    g_across = sign;
    gl_Position = u_P * (p + vec4(side * sign * v_size[end], 0.0));
    EmitVertex();
  }
  EndPrimitive();
}
