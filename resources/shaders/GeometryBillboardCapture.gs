#version 430
// A billboard of a panorama render: turned towards the focus point (the
// camera's position) rather than into a view plane, z up. Sizes as for
// the screen billboards.
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;

uniform mat4 u_W;
uniform mat4 u_VP;
uniform vec3 u_focus;
uniform vec4 u_textureTransform;

in vec4 v_color[];
in float v_size[];
out vec4 g_color;
out vec2 g_uv;

void main() {
  vec2 pixels = max(u_textureTransform.xy, vec2(1.0));
  vec3 centre = (u_W * gl_in[0].gl_Position).xyz;
  vec3 toward = u_focus - centre;
  vec3 right = cross(vec3(0.0, 0.0, 1.0), toward);
  right = length(right) > 0.0 ? normalize(right) : vec3(1.0, 0.0, 0.0);
  vec3 up = normalize(cross(toward, right));
  for (int i = 0; i < 4; ++i) {
    vec2 uv = vec2(i & 1, i >> 1);
    vec2 offset = (uv * pixels - u_textureTransform.zw) * v_size[0];
    g_color = v_color[0];
    g_uv = uv;
    gl_Position = u_VP * vec4(centre + right * offset.x + up * offset.y, 1.0);
    EmitVertex();
  }
  EndPrimitive();
}
